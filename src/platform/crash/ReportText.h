#pragma once

#include "platform/crash/CrashTypes.h"

#include <QString>
#include <QStringList>

namespace crash {

// The plain-text report of one error: the program, the error and its stack,
// the active window, the computer, its operating system and network, the loaded
// modules, the processes and the processor state (as far as the options ask for
// them), then the custom data lines. Secrets in it are masked. It is built
// before the report dialog shows, so the active window is the program's own.
QString BuildReportText(const TErrorInfo& AError, const TReportOptions& AOptions, const QStringList& ACustomLines);

// The section with what the user typed about the steps that led to the error.
QString StepsToReproduceSection(const QString& ASteps);

// AText with every password-like value ("Password=...", "PWD=...", the password
// of a user:password@ address) replaced by "*****".
QString MaskSecrets(const QString& AText);

} // namespace crash
