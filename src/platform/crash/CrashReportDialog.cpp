#include "platform/crash/CrashReportDialog.h"

#include "ui_CrashReportDialog.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QStyle>

namespace crash {

TCrashReportDialog::TCrashReportDialog(const TErrorInfo& AError, const TDialogOptions& AOptions,
                                       const QString& AReportText, int AErrorNumber, QWidget* AParent)
    : QDialog(AParent), FUi(std::make_unique<Ui::TCrashReportDialog>()), FSecondsLeft(qMax(0, AOptions.AutoCloseSeconds)) {
    FUi->setupUi(this);
    setWindowTitle(QGuiApplication::applicationDisplayName() + QStringLiteral(" - Error report"));
    setWindowFlag(Qt::WindowStaysOnTopHint, AOptions.TopMost);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    FUi->lblIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(iconSize));
    FUi->lblMessage->setText(AError.Message.isEmpty() ? AError.ClassName : AError.Message);
    FUi->chkSend->setVisible(AOptions.SendBoxShown);
    FUi->chkSend->setChecked(AOptions.SendBoxChecked);
    FUi->chkScreenshot->setVisible(AOptions.ScreenshotBoxShown);
    FUi->chkScreenshot->setChecked(AOptions.ScreenshotBoxChecked);
    FUi->txtDetails->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    FUi->txtDetails->setPlainText(AReportText);
    FUi->btnDetails->setVisible(AOptions.DetailsButton);
    FUi->btnTerminate->setVisible(AOptions.TerminateButtonFromError > 0 &&
                                  AErrorNumber >= AOptions.TerminateButtonFromError);
    SetDetailsShown(false);

    connect(FUi->btnContinue, &QPushButton::clicked, this, &QDialog::accept);
    connect(FUi->btnTerminate, &QPushButton::clicked, this, [this] { done(Terminate); });
    connect(FUi->btnDetails, &QPushButton::clicked, this, [this] { SetDetailsShown(!DetailsShown()); });
    // Whoever starts to answer the dialog is given the time to finish.
    connect(FUi->btnDetails, &QPushButton::clicked, this, &TCrashReportDialog::StopCountdown);
    connect(FUi->chkSend, &QCheckBox::toggled, this, &TCrashReportDialog::StopCountdown);
    connect(FUi->chkScreenshot, &QCheckBox::toggled, this, &TCrashReportDialog::StopCountdown);
    connect(FUi->edtSteps, &QPlainTextEdit::textChanged, this, &TCrashReportDialog::StopCountdown);
    connect(&FCountdown, &QTimer::timeout, this, &TCrashReportDialog::Tick);
    if (FSecondsLeft > 0)
        FCountdown.start(1000);
    ShowCountdown();
}

TCrashReportDialog::~TCrashReportDialog() = default;

bool TCrashReportDialog::SendChecked() const { return FUi->chkSend->isChecked(); }

bool TCrashReportDialog::ScreenshotChecked() const { return FUi->chkScreenshot->isChecked(); }

QString TCrashReportDialog::StepsToReproduce() const { return FUi->edtSteps->toPlainText(); }

void TCrashReportDialog::SetDetailsShown(bool AShown) {
    FUi->txtDetails->setVisible(AShown);
    FUi->btnDetails->setText(AShown ? QStringLiteral("<< &Details") : QStringLiteral("&Details >>"));
    // The report is wide: the window grows with it and shrinks back without it.
    if (AShown)
        resize(qMax(width(), 760), qMax(height(), 620));
    else
        adjustSize();
}

bool TCrashReportDialog::DetailsShown() const { return !FUi->txtDetails->isHidden(); }

void TCrashReportDialog::Tick() {
    --FSecondsLeft;
    ShowCountdown();
    if (FSecondsLeft <= 0) {
        FCountdown.stop();
        accept();
    }
}

void TCrashReportDialog::StopCountdown() {
    FCountdown.stop();
    FSecondsLeft = 0;
    ShowCountdown();
}

void TCrashReportDialog::ShowCountdown() {
    FUi->lblCountdown->setVisible(FSecondsLeft > 0);
    FUi->lblCountdown->setText(FSecondsLeft == 1 ? QStringLiteral("This window closes by itself in 1 second.")
                                                 : QStringLiteral("This window closes by itself in %1 seconds.").arg(FSecondsLeft));
}

} // namespace crash
