#pragma once

#include "platform/crash/CrashTypes.h"

#include <QDialog>
#include <QTimer>

#include <memory>

namespace Ui {
class TCrashReportDialog;
}

namespace crash {

// The dialog that tells the user of an error and asks what becomes of its
// report: send it, attach a screenshot, the steps that led to it. It closes by
// itself after the options' time unless the user starts to answer it, and then
// does what its boxes say. From the options' nth error of the run on it offers
// to end the program.
class TCrashReportDialog : public QDialog {
    Q_OBJECT
public:
    // The results besides Accepted (continue) and Rejected (closed: continue too).
    enum { Terminate = 2 };

    // The dialog as AOptions.Dialog says; without a send box it tells that the
    // report is kept in AOptions.KeepFolder.
    TCrashReportDialog(const TErrorInfo& AError, const TReportOptions& AOptions, const QString& AReportText,
                       int AErrorNumber, QWidget* AParent = nullptr);
    ~TCrashReportDialog() override;

    bool SendChecked() const;
    bool ScreenshotChecked() const;
    QString StepsToReproduce() const;
    // Seconds until it closes by itself; 0 when it will not.
    int SecondsLeft() const { return FSecondsLeft; }
    void SetDetailsShown(bool AShown);
    bool DetailsShown() const;

private:
    void Tick();
    void StopCountdown();
    void ShowCountdown();

    std::unique_ptr<Ui::TCrashReportDialog> FUi;
    QTimer FCountdown;
    int FSecondsLeft = 0;
};

} // namespace crash
