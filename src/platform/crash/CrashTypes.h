#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

// What the crash reporter knows of one error and how it is to report it. The
// program's error-reporting settings fill the options anew for every report.
namespace crash {

// How a report leaves the machine.
enum class TSendKind {
    None,       // kept in the report folder only
    MailShell,  // the desktop's mail program, archive attached
    MailDirect, // straight to the recipients' mail exchangers
    MailSmtp,   // through the configured mail server, with login
    Http,
    Https,
    Ftp,
};

struct TMailSettings {
    QStringList Recipients;
    QString Subject;
    QString Message;
    QString From;
    QString Host; // MailSmtp only
    int Port = 25;
    QString UserID;
    QString Password; // used to send only; never written to a report, log or file name
};

struct TUploadSettings {
    QString Url;
    QString User;
    QString Password; // used to send only
    int Port = 80;
};

struct TSendSettings {
    TSendKind Kind = TSendKind::Http;
    TMailSettings Mail;
    TUploadSettings Upload;
    // A file of certificate authorities trusted besides the system's (a site's own
    // authority, or a test's self-signed certificate); empty for the system's only.
    QString CaFile;
    int TimeoutSeconds = 60;
};

struct TDialogOptions {
    bool TopMost = true;
    bool DetailsButton = true;
    bool SendBoxShown = true;
    bool SendBoxChecked = true;
    bool ScreenshotBoxShown = true;
    bool ScreenshotBoxChecked = true;
    int AutoCloseSeconds = 30;          // 0: stays until answered
    int TerminateButtonFromError = 2;   // shown from this error of the run on
};

struct TReportOptions {
    TDialogOptions Dialog;
    bool ShowSendProgress = true;
    bool DateInArchiveName = true;
    bool ScreenshotActiveWindowOnly = true;
    bool NoDuplicates = true;
    bool AppendStepsToReproduce = true;
    bool ModulesSection = true;
    bool ProcessesSection = true;
    bool CpuSection = true;
    int HangTimeoutSeconds = 60;        // 0: no hang detection
    QString ArchivePassword;            // used for the archive only
    TSendSettings Send;
    QString KeepFolder;                 // where reports are kept until sent
};

// One error to report, as captured where it was raised or caught.
struct TErrorInfo {
    enum class TKind { Exception, Explicit, FatalSignal, Hang };
    TKind Kind = TKind::Exception;
    // The error's exact class as the program names it: the demangled dynamic
    // type ("EVhDBLockError", "std::logic_error"); a derived class has its own.
    QString ClassName;
    QString Message;
    QStringList StackTrace; // frames with symbol names, innermost first
    QDateTime When;
    quintptr Address = 0;   // where it was raised, when known
    QString ModuleName;     // the file of the code at Address
    int Signal = 0;         // FatalSignal only
    // The program the error struck when that is not the reporting process (a
    // fatal signal's report is shown by a reporter process of its own): when it
    // started and its command line, its program first. Empty: this process.
    QDateTime ProgramStarted;
    QStringList CommandLine;
};

// Called for each error about to be reported, first registered first: may
// refuse it (AHandle = false: the ordinary error message shows it instead) and
// sets this report's options.
using TNotifyHandler = std::function<void(const TErrorInfo& AError, TReportOptions& AOptions, bool& AHandle)>;
// Fills the report's custom data lines ("Name=Value").
using TCustomDataHandler = std::function<void(QStringList& ALines)>;

} // namespace crash
