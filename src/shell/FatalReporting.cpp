#include "shell/FatalReporting.h"

#include "platform/core/Errors.h"
#include "platform/crash/FatalSignals.h"
#include "platform/ui/ApplicationErrors.h"
#include "shell/Application.h"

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

// The report's message goes through the application's error handling; the
// report file is kept.
bool ShowFatalReport(const crash::TFatalReport& AReport) {
    HandleException(Exception(AReport.Error.Message));
    return false;
}

} // namespace

bool IsFatalReportRun(int argc, char** argv) {
    return argc >= 3 && std::strcmp(argv[1], ReportOption) == 0;
}

int RunFatalReportProcess(int& argc, char** argv) {
    const QString file = QFile::decodeName(argv[2]);
    TApplication application(argc, argv);
    return crash::RunFatalReport(file, ShowFatalReport);
}

TFatalReporting::TFatalReporting() : FHangWatch([](const crash::THang& AHang) { crash::ReportHang(AHang); }) {
    crash::InstallFatalSignalHandler(ReportFolder(), QCoreApplication::applicationFilePath(),
                                     {QString::fromLatin1(ReportOption)});
}
