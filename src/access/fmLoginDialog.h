#pragma once

#include "platform/ui/utThemeSupport.h"

#include <QString>

#include <memory>

namespace Ui {
class TfrmLoginDialog;
}

// The window in which a user types a user name and a password, and may ask to
// change the password after logging in. It judges nothing: it only collects
// what was typed and whether Login was pressed.
class TfrmLoginDialog : public TBvlStartupForm {
    Q_OBJECT
public:
    explicit TfrmLoginDialog(QWidget* AOwner = nullptr);
    ~TfrmLoginDialog() override;

    bool AllowChangePassword() const { return FAllowChangePassword; }
    // Shows or hides the change-password row; the window follows its contents.
    void SetAllowChangePassword(bool AValue);
    bool RequestChangePassword() const;
    QString TypedUserName() const;
    QString TypedPassword() const;

    // True only when the dialog closed through Login.
    bool xbModalResult = false;

protected:
    void showEvent(QShowEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void btnLoginClick();
    void FitToFont();

    std::unique_ptr<Ui::TfrmLoginDialog> ui;
    bool FAllowChangePassword = false;
};

// Shows a new login dialog captioned "Brisvale Login: " + ACaption and hands
// out what was typed; true when Login was pressed.
bool ShowLoginDialog(const QString& ACaption, bool AAllowChangePassword, QString& AUserName, QString& APassword,
                     bool& ARequestChangePassword);
