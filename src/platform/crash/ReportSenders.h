#pragma once

#include "platform/crash/CrashTypes.h"

#include <QString>

#include <functional>

// Sends a report archive the way the settings say.
namespace crash {

struct TSendResult {
    bool Ok = false;
    QString Error; // a sentence for the user, no secret
};

// Called with the bytes sent so far and in all (0 while unknown); returning false cancels the sending.
using TSendProgress = std::function<bool(qint64 ADone, qint64 ATotal)>;

TSendResult SendReport(const TSendSettings& ASettings, const QString& AArchivePath, const TSendProgress& AProgress = {});

} // namespace crash
