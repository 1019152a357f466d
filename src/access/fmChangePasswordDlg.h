#pragma once

#include "platform/ui/utThemeSupport.h"

#include <QString>

#include <memory>

namespace Ui {
class TfrmChangePasswordDlg;
}

// The window in which a user sets a new password, typed twice; the old one is
// asked for only when required, else it is the one the caller knows (the
// password of the login just made). It stays open through wrong entries until the
// server has stored the new password or the user cancels.
class TfrmChangePasswordDlg : public TBvlThemeForm {
    Q_OBJECT
public:
    explicit TfrmChangePasswordDlg(QWidget* AOwner = nullptr);
    ~TfrmChangePasswordDlg() override;

    QString UserName() const { return FUserName; }
    // An unknown user is an error "User 'NAME' does not exist."
    void SetUserName(const QString& AValue);
    bool RequireOldPassword() const { return FRequireOldPassword; }
    void SetRequireOldPassword(bool AValue);
    // The old password when it is not asked for.
    void SetKnownOldPassword(const QString& AValue) { FKnownOldPassword = AValue; }
    QString PasswordMessage() const { return FPasswordMessage; }
    // Shown above the boxes; the message row is hidden while it is empty.
    void SetPasswordMessage(const QString& AValue);

    void ResetPasswordFields();
    void ResetNewPasswordFields();

protected:
    void showEvent(QShowEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void btnOKClick();
    void FitToFont();

    std::unique_ptr<Ui::TfrmChangePasswordDlg> ui;
    QString FUserName;
    bool FRequireOldPassword = true;
    QString FPasswordMessage;
    QString FKnownOldPassword;
};

// Shows the window for a user; true when the new password was stored. Uses the
// program's access module, or one made for the call when there is none.
// AOldPassword proves the change when the old password is not asked for.
bool ShowChangePasswordDialog(const QString& AUserName, bool ARequireOldPassword, const QString& APasswordMessage,
                              const QString& AOldPassword = QString());
