#pragma once

// The administration tool, run as a real process.

#include "platform/dac/ConnectionString.h"

#include <QProcess>
#include <QString>
#include <QStringList>

struct TAdminRun {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// Runs the tool with AArgs until it ends; a run that would outlast ctest's time-out is stopped.
inline TAdminRun RunAdmin(const QStringList& AArgs) {
    QProcess process;
    process.start(QStringLiteral(CHARGECFG_ADMIN_PATH), AArgs);
    if (!process.waitForFinished(240000))
        process.kill();
    process.waitForFinished();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// AConnectString with a password in it, so that every check of the masking has
// one to find: the test server's own on PostgreSQL; on SQLite, which takes
// none, a made-up one.
inline QString WithPassword(const QString& AConnectString) {
    if (!ConnectionStringValue(AConnectString, QStringLiteral("Password")).isEmpty())
        return AConnectString;
    return AConnectString + QStringLiteral(";Password=Unused-Secret-7");
}
