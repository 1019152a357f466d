#pragma once

#include "platform/crash/CrashTypes.h"
#include "platform/crash/ReportPackage.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

namespace crash {

// The program's crash reporter. It takes the errors that reach the
// application's error handling and those handed to it, lets its handlers refuse
// them or set this report's options, shows the report dialog, and keeps and
// sends the report. One error (same class, message and throw site) is reported
// once per run; a repeat is left to the ordinary error box.
class TCrashReporter {
public:
    static TCrashReporter& Instance();

    TCrashReporter();
    TCrashReporter(const TCrashReporter&) = delete;
    TCrashReporter& operator=(const TCrashReporter&) = delete;

    // Handlers run in their list's order; AFirst puts one before those already there.
    void AddNotifyHandler(TNotifyHandler AHandler, bool AFirst);
    void AddCustomDataHandler(TCustomDataHandler AHandler, bool AFirst);

    // Hands every error of the application's error handling to this reporter.
    void Install();
    void Uninstall();

    // Reports the caught error; true when it was taken (dialog shown, report
    // kept or sent), false when refused, a repeat or met while another report
    // is under way: the caller shows it the ordinary way then.
    bool ProcessException(const std::exception& AError, TErrorInfo::TKind AKind = TErrorInfo::TKind::Exception);
    // The same for an error known by its description (a hang, a fatal signal).
    // Called on another thread, it is handed to the user-interface thread and
    // reported when that thread runs its events again; it returns true then.
    bool ProcessError(const TErrorInfo& AError);

    // The report's custom data lines, from the custom data handlers.
    QStringList CustomDataLines();
    // The options the notify handlers set now, as for a report.
    TReportOptions CurrentOptions();
    // Errors taken so far in this run.
    int ErrorCount() const { return FErrorCount; }

    // When reports from earlier runs wait in the keep folder, asks whether to
    // send them now; Yes sends each (a failure stays kept), No leaves them.
    void OfferKeptReports(const TReportOptions& AOptions);

    // What writes the archive and what sends it.
    void SetArchiveWriter(TArchiveWriter AWriter) { FArchiveWriter = std::move(AWriter); }
    void SetSender(TReportSender ASender) { FSender = std::move(ASender); }
    // What the dialog's terminate button does once the report is dealt with
    // (ends the process at once with the exit code, unless a test sets another).
    void SetTerminate(std::function<void(int AExitCode)> ATerminate) { FTerminate = std::move(ATerminate); }

private:
    bool RunNotifyHandlers(const TErrorInfo& AError, TReportOptions& AOptions);
    bool IsRepeat(const TErrorInfo& AError);
    void Report(const TErrorInfo& AError, const TReportOptions& AOptions);
    void Deliver(const TReportOptions& AOptions, const QList<TArchiveEntry>& AEntries, bool ASend,
                 const QDateTime& AWhen);
    TSendResult SendWithProgress(const TReportOptions& AOptions, const QString& AArchivePath);

    QList<TNotifyHandler> FNotifyHandlers;
    QList<TCustomDataHandler> FCustomDataHandlers;
    QSet<QString> FReported;
    int FErrorCount = 0;
    bool FBusy = false;
    TArchiveWriter FArchiveWriter;
    TReportSender FSender;
    std::function<void(int)> FTerminate;
};

// A PNG of the program's active window, or of the whole screen when
// AActiveWindowOnly is false; empty when nothing could be grabbed (with no
// active window, the other programs on the screen are not taken instead).
QByteArray TakeScreenshot(bool AActiveWindowOnly);

} // namespace crash
