#include "platform/crash/ReportPackage.h"

#include "platform/core/Errors.h"
#include "platform/ui/ApplicationErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace crash {

QString ArchiveFileName(const QString& AProgramName, const QDateTime& AWhen, bool ADateInName) {
    const QString stem = ADateInName
        ? AProgramName + QLatin1Char('_') + AWhen.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"))
        : AProgramName;
    return stem + QStringLiteral(".zip");
}

QString KeepReport(const TReportOptions& AOptions, const QString& AProgramName, const QDateTime& AWhen,
                   const QList<TArchiveEntry>& AEntries, const TArchiveWriter& AWriter) {
    const QDir folder(AOptions.KeepFolder);
    if (!folder.mkpath(QStringLiteral(".")))
        throw Exception(QStringLiteral("The folder for error reports cannot be made: ") + AOptions.KeepFolder);
    const QFileInfo name(ArchiveFileName(AProgramName, AWhen, AOptions.DateInArchiveName));
    QString path = folder.filePath(name.fileName());
    for (int number = 2; QFileInfo::exists(path); ++number)
        path = folder.filePath(QStringLiteral("%1_%2.%3").arg(name.completeBaseName()).arg(number).arg(name.suffix()));
    AWriter(path, AOptions.ArchivePassword, AEntries);
    return path;
}

TSendResult SendKeptReport(const TSendSettings& ASettings, const QString& AArchivePath, const TReportSender& ASender,
                           const TSendProgress& AProgress) {
    TSendResult result;
    try {
        result = ASender(ASettings, AArchivePath, AProgress);
    } catch (const std::exception& error) {
        result = {false, ExceptionMessage(error)};
    }
    if (result.Ok && !QFile::remove(AArchivePath))
        result = {false, QStringLiteral("The report was sent but could not be removed from ") + AArchivePath};
    return result;
}

QStringList KeptReports(const QString& AKeepFolder) {
    QStringList paths;
    const QDir folder(AKeepFolder);
    for (const QString& name : folder.entryList({QStringLiteral("*.zip")}, QDir::Files, QDir::Name))
        paths << folder.filePath(name);
    return paths;
}

} // namespace crash
