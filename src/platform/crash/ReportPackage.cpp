/*
 * Stores a crash report as an archive in the keep folder and sends the archives kept there.
 * KeepReport picks an unused name built by ArchiveFileName and hands it to the injected writer.
 * SendKeptReport passes the kept path to the injected sender through TrySend; when a mail program
 * reads the file later, it passes a copy in MailedReportsFolder instead. The kept archive is
 * deleted only after a successful sending, and KeptReports lists whatever remains.
 */
#include "platform/crash/ReportPackage.h"

#include "platform/core/Errors.h"
#include "platform/ui/ApplicationErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace crash {

// Example: program "Tool" without the date gives "Tool.zip"; the date format uses no colons or
// slashes, so it stays usable in a file name.
QString ArchiveFileName(const QString& AProgramName, const QDateTime& AWhen, bool ADateInName) {
    const QString stem = ADateInName
        ? AProgramName + QLatin1Char('_') + AWhen.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"))
        : AProgramName;
    return stem + QStringLiteral(".zip");
}

namespace {

// A path in AFolder for AFileName that no file has yet: a name already there gets a number.
QString UnusedPath(const QDir& AFolder, const QString& AFileName) {
    const QFileInfo name(AFileName);
    // Only the file-name part of AFileName is used, so any folder in it is dropped.
    QString path = AFolder.filePath(name.fileName());
    // Example: with Tool.zip and Tool_2.zip already present, the loop ends at Tool_3.zip.
    for (int number = 2; QFileInfo::exists(path); ++number)
        path = AFolder.filePath(QStringLiteral("%1_%2.%3").arg(name.completeBaseName()).arg(number).arg(name.suffix()));
    return path;
}

TSendResult TrySend(const TSendSettings& ASettings, const QString& AArchivePath, const TReportSender& ASender,
                    const TSendProgress& AProgress) {
    try {
        // Any std::exception a sender throws becomes a failed result with its message, so callers
        // only ever handle a TSendResult.
        return ASender(ASettings, AArchivePath, AProgress);
    } catch (const std::exception& error) {
        return {false, ExceptionMessage(error)};
    }
}

// The copy that a program reading the archive later gets, beside the kept reports
// but out of their list.
QString MailedCopy(const QString& AArchivePath) {
    const QFileInfo archive(AArchivePath);
    const QDir folder(archive.dir().filePath(QLatin1String(MailedReportsFolder)));
    const QString copy = UnusedPath(folder, archive.fileName());
    // QFile::copy does not overwrite an existing file, which is why the copy gets an unused name
    // first; the folder is made before copying.
    if (!folder.mkpath(QStringLiteral(".")) || !QFile::copy(AArchivePath, copy))
        throw Exception(QStringLiteral("The error report could not be handed to the mail program: it could not be "
                                       "copied to %1.")
                            .arg(QDir::toNativeSeparators(folder.path())));
    return copy;
}

QString MailedNotice(const QString& ACopy) {
    return QStringLiteral("The error report waits in a new mail of the mail program to be sent. Its attachment "
                          "stays in %1; delete it once the mail is sent.")
        .arg(QDir::toNativeSeparators(ACopy));
}

} // namespace

QString KeepReport(const TReportOptions& AOptions, const QString& AProgramName, const QDateTime& AWhen,
                   const QList<TArchiveEntry>& AEntries, const TArchiveWriter& AWriter) {
    const QDir folder(AOptions.KeepFolder);
    // mkpath also succeeds when the folder already exists.
    if (!folder.mkpath(QStringLiteral(".")))
        throw Exception(QStringLiteral("The folder for error reports cannot be made: ") + AOptions.KeepFolder);
    const QString path = UnusedPath(folder, ArchiveFileName(AProgramName, AWhen, AOptions.DateInArchiveName));
    // The writer throws on failure, so a path is returned only for an archive that was written.
    AWriter(path, AOptions.ArchivePassword, AEntries);
    return path;
}

TSendResult SendKeptReport(const TSendSettings& ASettings, const QString& AArchivePath, const TReportSender& ASender,
                           const TSendProgress& AProgress) {
    // The mail program attaches the archive after the sending has returned, so
    // it gets a copy that stays when the kept report is removed as sent.
    const bool readLater = ArchiveReadAfterSending(ASettings.Kind);
    QString sentPath = AArchivePath;
    if (readLater) {
        try {
            // A failed copy comes back as a failed result rather than a throw, matching what a
            // failed sending returns.
            sentPath = MailedCopy(AArchivePath);
        } catch (const Exception& error) {
            return {false, error.Message()};
        }
    }
    TSendResult result = TrySend(ASettings, sentPath, ASender, AProgress);
    if (!result.Ok) {
        // After a failed sending the copy is removed, so the mailed folder keeps only archives
        // that were handed to the mail program; the kept archive stays for another try.
        if (readLater)
            QFile::remove(sentPath);
        return result;
    }
    // A report that was sent but could not be removed is returned as a failure and stays in the
    // keep list.
    if (!QFile::remove(AArchivePath))
        return {false, QStringLiteral("The report was sent but could not be removed from ") + AArchivePath};
    if (readLater)
        result.Notice = MailedNotice(sentPath);
    return result;
}

QStringList KeptReports(const QString& AKeepFolder) {
    QStringList paths;
    const QDir folder(AKeepFolder);
    // Only files directly in the folder match, so the copies in the mailed subfolder are not
    // listed; names that carry the date sort in time order.
    for (const QString& name : folder.entryList({QStringLiteral("*.zip")}, QDir::Files, QDir::Name))
        paths << folder.filePath(name);
    return paths;
}

} // namespace crash
