/*
 * Builds the login window, and ShowLoginDialog, which runs it modally and hands back what was
 * typed. Name and password are forced to upper case and the password is masked. The
 * change-password check box is shown, and counted, only when the caller allows it. Enter in the
 * name box moves focus on, and Enter elsewhere presses Login. The result is xbModalResult, which
 * is reset each time the program shows the window and set only by the Login button, so Cancel or
 * closing gives false while the typed text is still returned.
 */
#include "access/fmLoginDialog.h"

#include "ui_fmLoginDialog.h"

#include "platform/ui/Dialogs.h"
#include "platform/ui/TextInput.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

namespace {

// The maker's logo: its name in white on a dark band.
QPixmap MakerLogo(const QSize& ASize) {
    QPixmap logo(ASize);
    QPainter painter(&logo);
    QLinearGradient band(0, 0, 0, ASize.height());
    band.setColorAt(0, QColor(47, 96, 187));
    band.setColorAt(1, QColor(10, 24, 60));
    painter.fillRect(logo.rect(), band);
    QFont font = painter.font();
    font.setBold(true);
    // The text is a third of the image height: a 60-pixel-high logo gets 20-pixel letters.
    font.setPixelSize(ASize.height() / 3);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(logo.rect(), Qt::AlignCenter, QStringLiteral("Brisvale"));
    return logo;
}

bool IsEnter(const QKeyEvent* AEvent) {
    return AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter;
}

} // namespace

TfrmLoginDialog::TfrmLoginDialog(QWidget* AOwner)
    : TBvlStartupForm(AOwner), ui(std::make_unique<Ui::TfrmLoginDialog>()) {
    ui->setupUi(this);
    setWindowModality(Qt::ApplicationModal);
    ForceUpperCase(ui->edtUserName);
    ForceUpperCase(ui->edtPassword);
    MaskInput(ui->edtPassword);
    QPalette black = ui->pnlImage->palette();
    black.setColor(QPalette::Window, Qt::black);
    ui->pnlImage->setPalette(black);
    ui->imgVarnholt->setPixmap(MakerLogo(ui->imgVarnholt->size()));
    for (QWidget* widget : {static_cast<QWidget*>(ui->edtUserName), static_cast<QWidget*>(ui->edtPassword),
                            static_cast<QWidget*>(ui->ckRequestChangePassword)})
        widget->installEventFilter(this);
    connect(ui->btnLogin, &QPushButton::clicked, this, &TfrmLoginDialog::btnLoginClick);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    AfterConstruction([this] { SetAllowChangePassword(false); });
    FitToFont();
}

void TfrmLoginDialog::FitToFont() {
    // The desktop's font may be wider than the one the window was laid out for:
    // the boxes move right as far as their labels need, and the window grows.
    int extra = 0;
    for (QLabel* label : {ui->lblUserName, ui->lblPassword})
        extra = qMax(extra, label->sizeHint().width() - label->width());
    // The check box is widened to its text even when the labels fit, since this step comes before
    // the early return.
    ui->ckRequestChangePassword->resize(qMax(ui->ckRequestChangePassword->width(),
                                             ui->ckRequestChangePassword->sizeHint().width()),
                                        ui->ckRequestChangePassword->height());
    if (extra <= 0)
        return;
    for (QLabel* label : {ui->lblUserName, ui->lblPassword})
        label->resize(label->width() + extra, label->height());
    for (QWidget* widget : {static_cast<QWidget*>(ui->edtUserName), static_cast<QWidget*>(ui->edtPassword),
                            static_cast<QWidget*>(ui->pnlImage), static_cast<QWidget*>(ui->ckRequestChangePassword),
                            static_cast<QWidget*>(ui->btnLogin), static_cast<QWidget*>(ui->btnCancel)})
        widget->move(widget->x() + extra, widget->y());
    for (QWidget* panel : {static_cast<QWidget*>(ui->pnlLogin), static_cast<QWidget*>(ui->pnlButtons)})
        panel->setFixedWidth(panel->width() + extra);
    adjustSize();
}

TfrmLoginDialog::~TfrmLoginDialog() = default;

void TfrmLoginDialog::SetAllowChangePassword(bool AValue) {
    FAllowChangePassword = AValue;
    ui->pnlRequestChangePassword->setVisible(AValue);
    // The frame is counted on both edges, hence twice its width. The check-box row adds its
    // maximum height only while it is shown.
    const int bevels = 2 * ui->pnlLogin->frameWidth();
    ui->pnlLogin->setFixedHeight(ui->pnlNameAndPassword->height() +
                                 (AValue ? ui->pnlRequestChangePassword->maximumHeight() : 0) + bevels);
    adjustSize();
}

bool TfrmLoginDialog::RequestChangePassword() const {
    // A box ticked while hidden still reads false, so a caller never sees a request it did not
    // allow.
    return FAllowChangePassword && ui->ckRequestChangePassword->isChecked();
}

QString TfrmLoginDialog::TypedUserName() const {
    return ui->edtUserName->text();
}

QString TfrmLoginDialog::TypedPassword() const {
    return ui->edtPassword->text();
}

void TfrmLoginDialog::showEvent(QShowEvent* AEvent) {
    TBvlStartupForm::showEvent(AEvent);
    if (AEvent->spontaneous())
        return;
    // Clearing the flag on each program-initiated show means a reused window cannot report an
    // earlier Login.
    xbModalResult = false;
    CenterOnScreen();
    ui->edtUserName->setFocus();
}

bool TfrmLoginDialog::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AEvent->type() != QEvent::KeyPress)
        return TBvlStartupForm::eventFilter(AWatched, AEvent);
    const auto* key = static_cast<QKeyEvent*>(AEvent);
    // Enter in the name box moves to the password box instead of submitting a half-filled form.
    if (IsEnter(key) && AWatched == ui->edtUserName) {
        focusNextChild();
        return true;
    }
    if (IsEnter(key)) {
        ui->btnLogin->click();
        return true;
    }
    return TBvlStartupForm::eventFilter(AWatched, AEvent);
}

void TfrmLoginDialog::btnLoginClick() {
    // The flag, not the dialog's result code, is what ShowLoginDialog returns.
    xbModalResult = true;
    accept();
}

bool ShowLoginDialog(const QString& ACaption, bool AAllowChangePassword, QString& AUserName, QString& APassword,
                     bool& ARequestChangePassword) {
    TfrmLoginDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Brisvale Login: ") + ACaption);
    dialog.SetAllowChangePassword(AAllowChangePassword);
    TDialogs::ShowModal(dialog);
    // The typed values are copied out even after Cancel. Callers should check the return value
    // first.
    AUserName = dialog.TypedUserName();
    APassword = dialog.TypedPassword();
    ARequestChangePassword = dialog.RequestChangePassword();
    return dialog.xbModalResult;
}
