#pragma once

// The administration tool, run as a real process.

#include "platform/dac/ConnectionString.h"

#include <QProcess>
#include <QString>
#include <QStringList>

struct TAdminRun {
    int ExitCode = -1;
    QString Out;
    QString Err;       // the error output without the warnings
    QString Warnings;  // the error output's "chargecfg-admin: warning: " lines
};

// Splits the error output of a run into its warnings and the rest.
inline void SplitWarnings(const QString& AError, TAdminRun& ARun) {
    for (const QString& line : AError.split(u'\n', Qt::KeepEmptyParts)) {
        if (line.startsWith(QStringLiteral("chargecfg-admin: warning: ")))
            ARun.Warnings += line + u'\n';
        else
            ARun.Err += line + u'\n';
    }
    ARun.Err.chop(1);  // the split's last part follows the last line end
}

// Runs the tool with AArgs and AInput as its standard input (a pipe, not a
// terminal) until it ends, in AEnvironment; a run that would outlast ctest's
// time-out is stopped. The including test target defines CHARGECFG_ADMIN_PATH.
inline TAdminRun RunAdmin(const QStringList& AArgs, const QByteArray& AInput = {},
                          const QProcessEnvironment& AEnvironment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(AEnvironment);
    process.start(QStringLiteral(CHARGECFG_ADMIN_PATH), AArgs);
    process.write(AInput);
    process.closeWriteChannel();
    if (!process.waitForFinished(240000))
        process.kill();
    process.waitForFinished();
    TAdminRun run{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                  QString::fromUtf8(process.readAllStandardOutput()), QString(), QString()};
    SplitWarnings(QString::fromUtf8(process.readAllStandardError()), run);
    return run;
}

// AConnectString with a password in it, so that every check of the masking has
// one to find: the test server's own on PostgreSQL; on SQLite, which takes
// none, a made-up one.
inline QString WithPassword(const QString& AConnectString) {
    if (!ConnectionStringValue(AConnectString, QStringLiteral("Password")).isEmpty())
        return AConnectString;
    return AConnectString + QStringLiteral(";Password=Unused-Secret-7");
}
