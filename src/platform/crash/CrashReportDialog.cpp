/*
 * Builds the error-report dialog from its options, wires its buttons and boxes, and runs a
 * one-second countdown that accepts the dialog when it reaches zero. Touching the Details button,
 * either check box or the steps box stops the countdown; FSecondsLeft then stays 0 and the
 * countdown label is hidden. The caller reads the boxes and the steps after the dialog has closed.
 */
#include "platform/crash/CrashReportDialog.h"

#include "ui_CrashReportDialog.h"

#include "platform/ui/Dialogs.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStyle>

namespace crash {

TCrashReportDialog::TCrashReportDialog(const TErrorInfo& AError, const TReportOptions& AReportOptions,
                                       const QString& AReportText, int AErrorNumber, QWidget* AParent)
    : QDialog(AParent), FUi(std::make_unique<Ui::TCrashReportDialog>()),
      FSecondsLeft(qMax(0, AReportOptions.Dialog.AutoCloseSeconds)) {
    const TDialogOptions& options = AReportOptions.Dialog;
    FUi->setupUi(this);
    // The hint is replaced only when there is no send box, since the report can then only be kept.
    if (!options.SendBoxShown)
        FUi->lblHint->setText(QStringLiteral("A report of this error is kept in %1; this site sends no error "
                                             "reports. It tells about the program, this computer and what went "
                                             "wrong; no password is included.")
                                  .arg(QDir::toNativeSeparators(AReportOptions.KeepFolder)));
    setWindowTitle(QGuiApplication::applicationDisplayName() + QStringLiteral(" - Error report"));
    setWindowFlag(Qt::WindowStaysOnTopHint, options.TopMost);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    FUi->lblIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(iconSize));
    // An error with an empty message is named by its class name instead.
    FUi->lblMessage->setText(AError.Message.isEmpty() ? AError.ClassName : AError.Message);
    FUi->chkSend->setVisible(options.SendBoxShown);
    FUi->chkSend->setChecked(options.SendBoxChecked);
    FUi->chkScreenshot->setVisible(options.ScreenshotBoxShown);
    FUi->chkScreenshot->setChecked(options.ScreenshotBoxChecked);
    FUi->txtDetails->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    FUi->txtDetails->setPlainText(AReportText);
    FUi->btnDetails->setVisible(options.DetailsButton);
    // With TerminateButtonFromError 3, the first and second errors of the run show no Terminate
    // button and the third and later ones do; 0 or less never shows it.
    FUi->btnTerminate->setVisible(options.TerminateButtonFromError > 0 &&
                                  AErrorNumber >= options.TerminateButtonFromError);
    // Hiding the details runs adjustSize, so the dialog opens at its compact size.
    SetDetailsShown(false);

    connect(FUi->btnContinue, &QPushButton::clicked, this, &QDialog::accept);
    // Makes exec return Terminate (2) rather than Accepted or Rejected.
    connect(FUi->btnTerminate, &QPushButton::clicked, this, [this] { done(Terminate); });
    connect(FUi->btnDetails, &QPushButton::clicked, this, [this] { SetDetailsShown(!DetailsShown()); });
    // Whoever starts to answer the dialog is given the time to finish.
    connect(FUi->btnDetails, &QPushButton::clicked, this, &TCrashReportDialog::StopCountdown);
    connect(FUi->chkSend, &QCheckBox::toggled, this, &TCrashReportDialog::StopCountdown);
    connect(FUi->chkScreenshot, &QCheckBox::toggled, this, &TCrashReportDialog::StopCountdown);
    connect(FUi->edtSteps, &QPlainTextEdit::textChanged, this, &TCrashReportDialog::StopCountdown);
    connect(FUi->chkSend, &QCheckBox::toggled, this, &TCrashReportDialog::ShowCountdown);
    connect(&FCountdown, &QTimer::timeout, this, &TCrashReportDialog::Tick);
    // Without seconds no timer runs, and the dialog stays until the user answers it.
    if (FSecondsLeft > 0)
        FCountdown.start(1000);
    // Sets the label's first text and hides it when there is no countdown.
    ShowCountdown();
}

TCrashReportDialog::~TCrashReportDialog() = default;

bool TCrashReportDialog::SendChecked() const { return FUi->chkSend->isChecked(); }

bool TCrashReportDialog::ScreenshotChecked() const { return FUi->chkScreenshot->isChecked(); }

QString TCrashReportDialog::StepsToReproduce() const { return FUi->edtSteps->toPlainText(); }

void TCrashReportDialog::SetDetailsShown(bool AShown) {
    FUi->txtDetails->setVisible(AShown);
    FUi->btnDetails->setText(AShown ? QStringLiteral("<< &Details") : QStringLiteral("&Details >>"));
    // The report is wide: the window grows with it, as far as the screen has room
    // (the report scrolls), and shrinks back without it.
    if (AShown)
        resize(qMax(width(), 760), qMax(height(), 620));
    else
        adjustSize();
    TDialogs::KeepOnScreen(*this, screen());
}

// isHidden, unlike isVisible, reflects setVisible before the dialog is shown, so this holds from
// the constructor on.
bool TCrashReportDialog::DetailsShown() const { return !FUi->txtDetails->isHidden(); }

void TCrashReportDialog::Tick() {
    // When the count reaches 0 the dialog is accepted, just as Continue would do, and the boxes'
    // states decide the report's fate.
    --FSecondsLeft;
    ShowCountdown();
    if (FSecondsLeft <= 0) {
        FCountdown.stop();
        accept();
    }
}

void TCrashReportDialog::StopCountdown() {
    FCountdown.stop();
    // Zero seconds also make SecondsLeft report that the dialog will not close by itself.
    FSecondsLeft = 0;
    ShowCountdown();
}

void TCrashReportDialog::ShowCountdown() {
    FUi->lblCountdown->setVisible(FSecondsLeft > 0);
    // One second is written in the singular, any other count in the plural.
    const QString time =
        FSecondsLeft == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(FSecondsLeft);
    // A hidden send box counts as not sending, even when it is checked.
    const QString then = !FUi->chkSend->isHidden() && SendChecked() ? QStringLiteral("sends the report")
                                                                    : QStringLiteral("keeps the report");
    FUi->lblCountdown->setText(QStringLiteral("This window closes by itself in %1 and %2.").arg(time, then));
}

} // namespace crash
