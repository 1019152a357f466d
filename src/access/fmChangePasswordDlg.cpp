/*
 * Implements the window in which a user sets a new password, and ShowChangePasswordDialog, which
 * fills it and runs it modally. OK first compares the two new entries locally, then passes the
 * user name, the old password (typed or known) and the new one to dtmAccess->ChangeUserPassword,
 * whose outcome decides what happens next. Only Changed closes the window as accepted. Every other
 * outcome shows a warning, clears some boxes and leaves the window open. dtmAccess must exist
 * before SetUserName runs, because the user's existence is checked through it.
 */
#include "access/fmChangePasswordDlg.h"

#include "ui_fmChangePasswordDlg.h"

#include "access/dmAccess.h"
#include "platform/core/Errors.h"
#include "platform/ui/ApplicationErrors.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/TextInput.h"
#include "stdlib/_stdlib.h"

#include <QKeyEvent>
#include <QLabel>
#include <QScopeGuard>

#include <memory>

TfrmChangePasswordDlg::TfrmChangePasswordDlg(QWidget* AOwner)
    : TBvlThemeForm(AOwner), ui(std::make_unique<Ui::TfrmChangePasswordDlg>()) {
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Giving the name box the window's background colour makes it look like a label rather than a
    // box to type in.
    QPalette readOnly = ui->edtUserName->palette();
    readOnly.setColor(QPalette::Base, readOnly.color(QPalette::Window));
    ui->edtUserName->setPalette(readOnly);
    for (QLineEdit* edit : {ui->edtOldPassword, ui->edtNewPassword, ui->edtConfirmNewPassword}) {
        ForceUpperCase(edit);
        MaskInput(edit);
        // With the filter on all three password boxes, eventFilter sees their Enter keys before
        // the boxes or the default button do.
        edit->installEventFilter(this);
    }
    connect(ui->btnOK, &QPushButton::clicked, this, Guarded(this, &TfrmChangePasswordDlg::btnOKClick));
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    AfterConstruction([this] {
        FUserName.clear();
        SetPasswordMessage(QString());
        SetRequireOldPassword(true);
    });
    FitToFont();
}

void TfrmChangePasswordDlg::FitToFont() {
    // The desktop's font may be wider than the one the window was laid out for:
    // the boxes move right as far as their labels need, and the window grows.
    QLabel* labels[] = {ui->lblUserName, ui->lblOldPassword, ui->lblNewPassword, ui->lblConfirmNewPassword};
    // The shift is how far the widest label, plus a 4-pixel gap, reaches past the boxes' left
    // edge. For example, a label at x 8 that needs 100 pixels, with the boxes at x 100, gives
    // 8+100+4-100 = 12.
    int extra = 0;
    for (QLabel* label : labels) {
        label->resize(qMax(label->width(), label->sizeHint().width()), label->height());
        extra = qMax(extra, label->x() + label->width() + 4 - ui->edtUserName->x());
    }
    // When every label already fits, nothing moves and the window keeps its designed size.
    if (extra <= 0)
        return;
    for (QWidget* widget : {static_cast<QWidget*>(ui->edtUserName), static_cast<QWidget*>(ui->edtOldPassword),
                            static_cast<QWidget*>(ui->edtNewPassword),
                            static_cast<QWidget*>(ui->edtConfirmNewPassword), static_cast<QWidget*>(ui->btnOK),
                            static_cast<QWidget*>(ui->btnCancel)})
        widget->move(widget->x() + extra, widget->y());
    // The panels and the message label widen by the same amount, so the moved boxes are not
    // clipped.
    for (QWidget* panel : {static_cast<QWidget*>(ui->pnlMessage), static_cast<QWidget*>(ui->pnlUserName),
                           static_cast<QWidget*>(ui->pnlOldPassword), static_cast<QWidget*>(ui->pnlNewPassword),
                           static_cast<QWidget*>(ui->pnlButtons), static_cast<QWidget*>(ui->lblMessage)})
        panel->setFixedWidth(panel->width() + extra);
    adjustSize();
}

TfrmChangePasswordDlg::~TfrmChangePasswordDlg() = default;

void TfrmChangePasswordDlg::SetUserName(const QString& AValue) {
    // The check throws before anything is stored, so a refused name leaves FUserName and the box
    // unchanged. The stored name is upper-cased, matching the upper-case input boxes.
    if (!dtmAccess->CheckUserExists(AValue))
        throw Exception(QStringLiteral("User ") + QuotedStr(AValue.toUpper()) + QStringLiteral(" does not exist."));
    FUserName = AValue.toUpper();
    ui->edtUserName->setText(FUserName);
}

void TfrmChangePasswordDlg::SetRequireOldPassword(bool AValue) {
    FRequireOldPassword = AValue;
    ui->pnlOldPassword->setVisible(AValue);
    // Resizing lets the window shrink or grow with the hidden or shown old-password row.
    adjustSize();
}

void TfrmChangePasswordDlg::SetPasswordMessage(const QString& AValue) {
    FPasswordMessage = AValue;
    ui->lblMessage->setText(AValue);
    ui->pnlMessage->setVisible(!AValue.isEmpty());
    adjustSize();
}

void TfrmChangePasswordDlg::ResetPasswordFields() {
    ui->edtOldPassword->clear();
    ui->edtNewPassword->clear();
    ui->edtConfirmNewPassword->clear();
    (FRequireOldPassword ? ui->edtOldPassword : ui->edtNewPassword)->setFocus();
}

void TfrmChangePasswordDlg::ResetNewPasswordFields() {
    ui->edtNewPassword->clear();
    ui->edtConfirmNewPassword->clear();
    ui->edtNewPassword->setFocus();
}

void TfrmChangePasswordDlg::showEvent(QShowEvent* AEvent) {
    TBvlThemeForm::showEvent(AEvent);
    // Shows that come from the window system, such as restoring a minimized window, keep the
    // position and what was typed. Only shows the program asks for recentre the window and clear
    // the boxes.
    if (AEvent->spontaneous())
        return;
    CenterOnScreen();
    ResetPasswordFields();
}

bool TfrmChangePasswordDlg::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AEvent->type() != QEvent::KeyPress)
        return TBvlThemeForm::eventFilter(AWatched, AEvent);
    const auto* key = static_cast<QKeyEvent*>(AEvent);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return TBvlThemeForm::eventFilter(AWatched, AEvent);
    // Enter walks old, then new, then confirm. Enter in the confirm box presses OK.
    if (AWatched == ui->edtOldPassword)
        ui->edtNewPassword->setFocus();
    else if (AWatched == ui->edtNewPassword)
        ui->edtConfirmNewPassword->setFocus();
    else
        ui->btnOK->click();
    // Returning true swallows the key, so the dialog's default-button handling never sees it.
    return true;
}

void TfrmChangePasswordDlg::btnOKClick() {
    // A mismatch never reaches the server, so it cannot count toward a lockout. Only the two new
    // boxes are cleared.
    if (ui->edtNewPassword->text() != ui->edtConfirmNewPassword->text()) {
        TDialogs::MessageDlg(
            QStringLiteral("The passwords you typed do not match. Type the same \r\npassword in both text boxes."),
            mtWarning, mbOK);
        ResetNewPasswordFields();
        return;
    }
    // The server proves the old password and stores the new one in one call, so
    // that the old one is never checked where the lockout would not count it.
    QString errorMessage;
    const TPasswordChange change = dtmAccess->ChangeUserPassword(
        FUserName, FRequireOldPassword ? ui->edtOldPassword->text() : FKnownOldPassword,
        ui->edtNewPassword->text(), errorMessage);
    if (change == TPasswordChange::Changed) {
        accept();
        return;
    }
    // The plain wrong-old-password message is shown only when the user typed the old password.
    // When it came from SetKnownOldPassword, the server's errorMessage is shown instead and all
    // boxes are cleared.
    if (change == TPasswordChange::OldPasswordWrong && FRequireOldPassword) {
        TDialogs::MessageDlg(QStringLiteral("The old password is incorrect."), mtWarning, mbOK);
        ResetPasswordFields();
        return;
    }
    TDialogs::MessageDlg(errorMessage, mtWarning, mbOK);
    // A refused new password keeps the old entry. Any other failure, such as AccountLocked, clears
    // every box.
    if (change == TPasswordChange::NewPasswordRefused)
        ResetNewPasswordFields();
    else
        ResetPasswordFields();
}

bool ShowChangePasswordDialog(const QString& AUserName, bool ARequireOldPassword, const QString& APasswordMessage,
                              const QString& AOldPassword) {
    std::unique_ptr<TdtmAccess> temporaryModule;
    // A module made here lives only for this call, and the global points at it only meanwhile.
    if (!dtmAccess) {
        temporaryModule = std::make_unique<TdtmAccess>();
        dtmAccess = temporaryModule.get();
    }
    // The guard is declared after temporaryModule, so it runs first and clears the global before
    // the temporary module is destroyed.
    const auto forgetModule = qScopeGuard([&temporaryModule] {
        if (temporaryModule)
            dtmAccess = nullptr;
    });
    TfrmChangePasswordDlg dialog;
    dialog.SetPasswordMessage(APasswordMessage);
    dialog.SetRequireOldPassword(ARequireOldPassword);
    dialog.SetKnownOldPassword(AOldPassword);
    // SetUserName goes last because it may throw. An unknown user raises the error to the caller
    // without showing the window.
    dialog.SetUserName(AUserName);
    return TDialogs::ShowModal(dialog) == QDialog::Accepted;
}
