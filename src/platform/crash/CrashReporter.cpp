/*
 * Turns a caught exception into an error report, as a single instance. ProcessException captures
 * the error, the notify handlers fill the options and may decline it, repeats can be dropped, and
 * Report takes a screenshot, shows the dialog, then keeps the report archive and sends it if
 * asked. FBusy stops a second report from starting in the dialog's or the sending's event loop,
 * and calls from other threads are queued to the user-interface thread. The archive writer, the
 * sender and the way to end the program are callables set in the constructor. OfferKeptReports
 * sends archives that earlier runs left in the keep folder.
 */
#include "platform/crash/CrashReporter.h"

#include "platform/crash/CrashReportDialog.h"
#include "platform/crash/ErrorCapture.h"
#include "platform/crash/ReportText.h"
#include "platform/os/OsServices.h"
#include "platform/ui/ApplicationErrors.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QPixmap>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

#include <cstdlib>

namespace crash {
namespace {

// Progress is scaled to 1000 steps so that byte counts of any size fit the dialog's int range.
constexpr int ProgressSteps = 1000;

const QString ReportEntryName = QStringLiteral("report.txt");
const QString ScreenshotEntryName = QStringLiteral("screenshot.png");

// Where reports wait when the settings name no folder.
QString KeepFolderOf(const TReportOptions& AOptions) {
    if (!AOptions.KeepFolder.isEmpty())
        return AOptions.KeepFolder;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(QStringLiteral("ErrorReports"));
}

QString RepeatKey(const TErrorInfo& AError) {
    // The site is the address in hex, or the first stack line when there is no address, or empty.
    const QString site = AError.Address ? QString::number(AError.Address, 16) : AError.StackTrace.value(0);
    // The same class, message and site give the same key, so the same error from the same place
    // counts as a repeat.
    return AError.ClassName + u'\n' + AError.Message + u'\n' + site;
}

QString KeptReportsQuestion(qsizetype ACount) {
    return ACount == 1
        ? QStringLiteral("An error report of an earlier run has not been sent yet. Send it now?")
        : QStringLiteral("%1 error reports of earlier runs have not been sent yet. Send them now?").arg(ACount);
}

} // namespace

TCrashReporter& TCrashReporter::Instance() {
    // Built on the first call and kept until the program ends, which keeps the this captured by
    // Install valid.
    static TCrashReporter reporter;
    return reporter;
}

TCrashReporter::TCrashReporter()
    : FArchiveWriter(WriteReportArchive), FSender([](const TSendSettings& ASettings, const QString& AArchivePath,
                                                     const TSendProgress& AProgress) {
          return SendReport(ASettings, AArchivePath, AProgress);
      }),
      FTerminate([](int AExitCode) { std::_Exit(AExitCode); }) {}

void TCrashReporter::AddNotifyHandler(TNotifyHandler AHandler, bool AFirst) {
    // A handler added with AFirst runs before every handler added earlier; otherwise it runs after
    // them.
    FNotifyHandlers.insert(AFirst ? 0 : FNotifyHandlers.size(), std::move(AHandler));
}

void TCrashReporter::AddCustomDataHandler(TCustomDataHandler AHandler, bool AFirst) {
    FCustomDataHandlers.insert(AFirst ? 0 : FCustomDataHandlers.size(), std::move(AHandler));
}

void TCrashReporter::Install() {
    SetErrorReporter([this](const std::exception& AError) { return ProcessException(AError); });
}

// An empty reporter takes this instance out of the application's error handling.
void TCrashReporter::Uninstall() { SetErrorReporter({}); }

bool TCrashReporter::ProcessException(const std::exception& AError, TErrorInfo::TKind AKind) {
    TErrorInfo info = CaptureError(AError);
    info.Kind = AKind;
    return ProcessError(info);
}

bool TCrashReporter::ProcessError(const TErrorInfo& AError) {
    // Windows live on the user-interface thread: an error from another thread
    // (a hang seen by a watching thread) is reported there once it runs again.
    if (QThread::currentThread() != qApp->thread()) {
        // The error is copied into the queued call; true is returned at once, though the report
        // comes later.
        QMetaObject::invokeMethod(qApp, [this, AError] { ProcessError(AError); }, Qt::QueuedConnection);
        return true;
    }
    // An error met while a report is under way (in the dialog's or the sending's
    // event loop) is shown the ordinary way rather than stacking a second report.
    if (FBusy)
        return false;
    TReportOptions options;
    // The repeat check runs only when the handlers let the error through, so a declined error is
    // not recorded as seen.
    if (!RunNotifyHandlers(AError, options) || (options.NoDuplicates && IsRepeat(AError)))
        return false;
    FBusy = true;
    // The guard clears FBusy however Report ends, including by an exception.
    const auto idle = qScopeGuard([this] { FBusy = false; });
    // Counted before Report, so the dialog gets 1 for the run's first reported error.
    ++FErrorCount;
    Report(AError, options);
    return true;
}

QStringList TCrashReporter::CustomDataLines() {
    QStringList lines;
    for (const TCustomDataHandler& handler : FCustomDataHandlers)
        handler(lines);
    return lines;
}

TReportOptions TCrashReporter::CurrentOptions() {
    TReportOptions options;
    // An empty error lets callers read the handlers' options outside any error; the handlers'
    // verdict is dropped.
    RunNotifyHandlers(TErrorInfo{}, options);
    return options;
}

bool TCrashReporter::RunNotifyHandlers(const TErrorInfo& AError, TReportOptions& AOptions) {
    bool handle = true;
    for (const TNotifyHandler& handler : FNotifyHandlers)
        handler(AError, AOptions, handle);
    // Set after all handlers, so the dialog and the messages name the same folder that
    // KeepFolderOf gives.
    AOptions.KeepFolder = KeepFolderOf(AOptions);
    return handle;
}

bool TCrashReporter::IsRepeat(const TErrorInfo& AError) {
    const QString key = RepeatKey(AError);
    if (FReported.contains(key))
        return true;
    // The first sight of a key records it and is not a repeat; later ones are.
    FReported.insert(key);
    return false;
}

void TCrashReporter::Report(const TErrorInfo& AError, const TReportOptions& AOptions) {
    // Taken before the dialog shows, which would otherwise be the active window.
    const bool mayAttach = AOptions.Dialog.ScreenshotBoxShown || AOptions.Dialog.ScreenshotBoxChecked;
    const QByteArray screenshot = mayAttach ? TakeScreenshot(AOptions.ScreenshotActiveWindowOnly) : QByteArray();
    const QString text = BuildReportText(AError, AOptions, CustomDataLines());

    // A screenshot is offered only when there is one (a reporter process has no window to take).
    TReportOptions shown = AOptions;
    if (screenshot.isEmpty())
        shown.Dialog.ScreenshotBoxShown = shown.Dialog.ScreenshotBoxChecked = false;
    TCrashReportDialog dialog(AError, shown, text, FErrorCount);
    const int result = TDialogs::ShowModal(dialog);

    QString report = text;
    // The steps are added only after the dialog closes, so the details it showed lack them.
    if (AOptions.AppendStepsToReproduce)
        report += StepsToReproduceSection(dialog.StepsToReproduce());
    QList<TArchiveEntry> entries{{ReportEntryName, report.toUtf8()}};
    if (dialog.ScreenshotChecked() && !screenshot.isEmpty())
        entries.append({ScreenshotEntryName, screenshot});
    Deliver(AOptions, entries, dialog.SendChecked(), AError.When.isValid() ? AError.When : QDateTime::currentDateTime());
    // Ending the program comes last, so the report has been kept and sent before it goes.
    if (result == TCrashReportDialog::Terminate)
        FTerminate(EXIT_FAILURE);
}

void TCrashReporter::Deliver(const TReportOptions& AOptions, const QList<TArchiveEntry>& AEntries, bool ASend,
                             const QDateTime& AWhen) {
    QString path;
    try {
        // The report is saved before any sending, so a failed send still leaves it for the next
        // start.
        path = KeepReport(AOptions, os::ProgramName(), AWhen, AEntries, FArchiveWriter);
    } catch (const std::exception& error) {
        TDialogs::MessageDlg(QStringLiteral("The error report could not be saved: ") + ExceptionMessage(error),
                             mtError, mbOK);
        return;
    }
    // An unchecked send box and a setup without a way to send both only keep the report.
    if (!ASend || AOptions.Send.Kind == TSendKind::None) {
        TDialogs::MessageDlg(QStringLiteral("The error report was not sent. It is kept in %1.")
                                 .arg(QDir::toNativeSeparators(AOptions.KeepFolder)),
                             mtInformation, mbOK);
        return;
    }
    const TSendResult result = SendWithProgress(AOptions, path);
    if (!result.Ok)
        TDialogs::MessageDlg(QStringLiteral("%1\nIt is kept in %2 and will be offered for sending at the next "
                                            "start.")
                                 .arg(result.Error, QDir::toNativeSeparators(AOptions.KeepFolder)),
                             mtError, mbOK);
    else if (!result.Notice.isEmpty())
        TDialogs::MessageDlg(result.Notice, mtWarning, mbOK);
}

TSendResult TCrashReporter::SendWithProgress(const TReportOptions& AOptions, const QString& AArchivePath) {
    if (!AOptions.ShowSendProgress)
        return SendKeptReport(AOptions.Send, AArchivePath, FSender);
    // A range of 0 to 0 shows a busy bar until the sender reports a total.
    QProgressDialog progress(QStringLiteral("Sending the error report..."), QStringLiteral("Cancel"), 0, 0);
    progress.setWindowTitle(QGuiApplication::applicationDisplayName());
    progress.setWindowFlag(Qt::WindowStaysOnTopHint, AOptions.Dialog.TopMost);
    progress.setMinimumDuration(0);
    progress.show();
    const auto onProgress = [&progress](qint64 ADone, qint64 ATotal) {
        if (ATotal > 0) {
            progress.setMaximum(ProgressSteps);
            // For 512 of 2048 bytes the bar shows 512 × 1000 / 2048 = 250 steps; more done than
            // the total counts as all.
            progress.setValue(int(qMin(ADone, ATotal) * ProgressSteps / ATotal));
        }
        // Processing events lets a click on Cancel register; the callback returns false once it
        // has.
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
    };
    return SendKeptReport(AOptions.Send, AArchivePath, FSender, onProgress);
}

void TCrashReporter::OfferKeptReports(const TReportOptions& AOptions) {
    const QStringList kept = KeptReports(KeepFolderOf(AOptions));
    // Nothing is asked when no report is kept or the settings name no way to send.
    if (kept.isEmpty() || AOptions.Send.Kind == TSendKind::None)
        return;
    if (TDialogs::MessageDlg(KeptReportsQuestion(kept.size()), mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    QStringList failures;
    QString notice;
    for (const QString& path : kept) {
        // Each report is sent in turn, each with its own progress dialog when progress is shown.
        const TSendResult result = SendWithProgress(AOptions, path);
        if (!result.Ok)
            failures << result.Error;
        else if (!result.Notice.isEmpty())
            notice = result.Notice;
    }
    if (failures.isEmpty() && !notice.isEmpty())
        TDialogs::MessageDlg(notice, mtWarning, mbOK);
    if (!failures.isEmpty())
        TDialogs::MessageDlg(QStringLiteral("%1 of %2 error reports could not be sent. %3\nThey are kept in %4.")
                                 .arg(failures.size())
                                 .arg(kept.size())
                                 .arg(failures.first(), QDir::toNativeSeparators(KeepFolderOf(AOptions))),
                             mtError, mbOK);
}

QByteArray TakeScreenshot(bool AActiveWindowOnly) {
    QWidget* window = QApplication::activeWindow();
    QPixmap picture;
    if (AActiveWindowOnly) {
        // With no active window there is no picture, and an empty array is returned.
        if (window)
            picture = window->grab();
    } else if (QScreen* screen = window ? window->screen() : QGuiApplication::primaryScreen()) {
        // Window 0 stands for the whole screen, that of the active window or else the primary one.
        picture = screen->grabWindow(0);
    }
    QByteArray png;
    QBuffer buffer(&png);
    // Every failure gives an empty array, which Report takes as having no screenshot.
    if (picture.isNull() || !buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG"))
        return {};
    return png;
}

} // namespace crash
