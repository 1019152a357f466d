/*
 * Sets up crash and hang reporting done by a second run of the program. The normal run installs a
 * fatal signal handler that is given a per-user report folder, the program file and the
 * --crash-report option. The second run is recognised by IsFatalReportRun and handled by
 * RunFatalReportProcess. That function builds the application object and error reporting before
 * passing the report file to the crash library.
 */
#include "shell/FatalReporting.h"

#include "platform/crash/CrashReporter.h"
#include "platform/crash/FatalSignals.h"
#include "shell/Application.h"
#include "shell/ErrorReporting.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>

#include <cstring>

namespace {

const char ReportOption[] = "--crash-report";

// A folder the program can always write, whatever the site.
QString ReportFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/crash-reports");
}

// The crashed run's custom data lines stand in for this run's.
bool ShowFatalReport(const crash::TFatalReport& AReport) {
    crash::TCrashReporter& reporter = crash::TCrashReporter::Instance();
    if (!AReport.ContextLines.isEmpty())
        reporter.AddCustomDataHandler([lines = AReport.ContextLines](QStringList& ALines) { ALines = lines; }, false);
    return reporter.ProcessError(AReport.Error);
}

} // namespace

bool IsFatalReportRun(int argc, char** argv) {
    // Needs both the option and a file name, and the option must be exactly the first argument.
    return argc >= 3 && std::strcmp(argv[1], ReportOption) == 0;
}

int RunFatalReportProcess(int& argc, char** argv) {
    // The file name is decoded before the application object is built, because QApplication may
    // remove arguments it recognises from argc and argv.
    const QString file = QFile::decodeName(argv[2]);
    TApplication application(argc, argv);
    const TErrorReporting errorReporting;
    return crash::RunFatalReport(file, ShowFatalReport);
}

// Each hang the watch detects is passed to the crash library's hang report.
TFatalReporting::TFatalReporting() : FHangWatch([](const crash::THang& AHang) { crash::ReportHang(AHang); }) {
    crash::InstallFatalSignalHandler(ReportFolder(), QCoreApplication::applicationFilePath(),
                                     {QString::fromLatin1(ReportOption)});
}
