#pragma once

#include "platform/crash/CrashTypes.h"
#include "platform/crash/ReportArchive.h"
#include "platform/crash/ReportSenders.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The report package: the report's files in a password-protected archive in the
// keep folder, sent from there and deleted once sent. A report that was not
// sent stays in the folder, so that none is lost.
namespace crash {

using TArchiveWriter =
    std::function<void(const QString& AZipPath, const QString& APassword, const QList<TArchiveEntry>& AEntries)>;
using TReportSender = std::function<TSendResult(const TSendSettings& ASettings, const QString& AArchivePath,
                                                const TSendProgress& AProgress)>;

// The archive's file name: the program's name, with the date and time when the
// options ask for it ("chargecfg_2026-12-14_01-23-45.zip").
QString ArchiveFileName(const QString& AProgramName, const QDateTime& AWhen, bool ADateInName);

// Writes the entries into a new archive in AOptions.KeepFolder (creating it) and
// returns its path; a name already there gets a number, so no kept report is
// replaced. Throws Exception when the folder or the archive cannot be written.
QString KeepReport(const TReportOptions& AOptions, const QString& AProgramName, const QDateTime& AWhen,
                   const QList<TArchiveEntry>& AEntries, const TArchiveWriter& AWriter);

// The folder, inside the keep folder, where archives handed to the desktop's
// mail program stay for it to attach; they are not offered for sending again.
inline constexpr char MailedReportsFolder[] = "Mailed";

// Sends a kept archive; deletes it when it was sent. A sender that throws counts
// as a failure with its message. A sending that hands the archive to another
// program (ArchiveReadAfterSending) gets a copy in MailedReportsFolder, which
// stays there; the result's notice says where.
TSendResult SendKeptReport(const TSendSettings& ASettings, const QString& AArchivePath, const TReportSender& ASender,
                           const TSendProgress& AProgress = {});

// The archives waiting in the keep folder, oldest name first.
QStringList KeptReports(const QString& AKeepFolder);

} // namespace crash
