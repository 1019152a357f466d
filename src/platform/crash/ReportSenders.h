#pragma once

#include "platform/crash/CrashTypes.h"
#include "platform/crash/MailExchangers.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

// Sends a report archive the way the settings say. Every failure becomes one
// sentence for the user that names the receiver's host and port and never a
// password.
namespace crash {

struct TSendResult {
    TSendResult() = default;
    TSendResult(bool AOk, QString AError, QString ANotice = {})
        : Ok(AOk), Error(std::move(AError)), Notice(std::move(ANotice)) {}

    bool Ok = false;
    QString Error;   // a sentence for the user, no secret
    QString Notice;  // what the user must know of a report that was sent, no secret
};

// Called on the sending thread with the bytes sent so far and in all (0 while
// unknown); returning false cancels the sending.
using TSendProgress = std::function<bool(qint64 ADone, qint64 ATotal)>;

TSendResult SendReport(const TSendSettings& ASettings, const QString& AArchivePath,
                       const TSendProgress& AProgress = {});

// True when the sending hands the archive to another program, which reads it
// after SendReport has returned (the desktop's mail program attaches it then).
bool ArchiveReadAfterSending(TSendKind AKind);

// Direct delivery with the exchangers that ALookup names (SendReport uses LookupMailExchangers).
TSendResult SendReportDirect(const TSendSettings& ASettings, const QString& AArchivePath,
                             const TExchangerLookup& ALookup, const TSendProgress& AProgress = {});

// The arguments for the desktop's mail program (xdg-email). Throws Exception
// for a recipient it would take for an option or that is no plain address.
QStringList MailShellArguments(const TMailSettings& AMail, const QString& AArchivePath);

}  // namespace crash
