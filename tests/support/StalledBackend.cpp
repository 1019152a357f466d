/*
 * Freezes one PostgreSQL server process with SIGSTOP and makes sure it gets SIGCONT again.
 * WhyNotLocalBackend first checks through /proc that the number belongs to a postgres program on
 * this machine serving the test's database. The constructor forks a watcher that blocks on a pipe
 * whose write end only the test process holds; when that end closes, by the destructor or by the
 * test process dying, the watcher's read returns and it continues the server process.
 */
#include "StalledBackend.h"

#include "platform/dac/MSConnection.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

QString TStalledBackend::WhyNotLocalBackend(qint64 AProcessId, const QString& ADatabase) {
    const QString process = QStringLiteral("/proc/%1").arg(AProcessId);
    // symLinkTarget is empty when no such process exists or its entry cannot be read, and the name
    // check below then refuses it.
    const QString program = QFileInfo(process + QStringLiteral("/exe")).symLinkTarget();
    if (QFileInfo(program).fileName() != u"postgres")
        return QStringLiteral("process %1 is not a PostgreSQL server process of this machine (its program: \"%2\")")
            .arg(AProcessId)
            .arg(program);
    QFile commandLine(process + QStringLiteral("/cmdline"));
    // An unreadable command line gives an empty title, which fails the word check below.
    const QString title = commandLine.open(QIODevice::ReadOnly) ? QString::fromUtf8(commandLine.readAll()) : QString();
    // "postgres: <user> <database> <client> <activity>"
    const QStringList words = title.split(u' ', Qt::SkipEmptyParts);
    if (words.size() < 3 || words.at(0) != u"postgres:" || words.at(2) != ADatabase)
        return QStringLiteral("process %1 does not serve database %2 (its title: \"%3\")")
            .arg(AProcessId)
            .arg(ADatabase, title.simplified());
    return {};
}

TStalledBackend::TStalledBackend(qint64 AProcessId) : FProcessId(AProcessId) {
    int ends[2];
    // O_CLOEXEC keeps the write end out of programs the test process starts later, which would
    // hold it open and keep the watcher waiting.
    if (pipe2(ends, O_CLOEXEC) != 0)
        return;
    const pid_t watcher = fork();
    if (watcher == 0) {
        // The watcher waits for the test to close its end of the pipe, by hand or by dying.
        close(ends[1]);
        char byte;
        // The child has closed its own copy of the write end, so read returns 0 once the parent's
        // copy closes; it is only repeated when a signal interrupts it.
        while (read(ends[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::kill(pid_t(AProcessId), SIGCONT);
        _exit(0);
    }
    close(ends[0]);
    // Without a watcher the process is not stopped at all, and Stopped stays false.
    if (watcher < 0) {
        close(ends[1]);
        return;
    }
    FWatcher = watcher;
    FWatcherPipe = ends[1];
    // Stopped only once the watcher is in place, so a death of the test process from here on still
    // continues it.
    FStopped = ::kill(pid_t(AProcessId), SIGSTOP) == 0;
}

TStalledBackend::~TStalledBackend() {
    if (FStopped)
        ::kill(pid_t(FProcessId), SIGCONT);
    if (FWatcherPipe >= 0)
        close(FWatcherPipe);
    // Closing the pipe also lets the watcher send its SIGCONT and exit; waitpid reaps it.
    if (FWatcher > 0)
        waitpid(pid_t(FWatcher), nullptr, 0);
}

qint64 SessionProcess(TMSConnection& AConnection) {
    AConnection.Open();
    return AConnection.Engine()->FirstRow(QStringLiteral("SELECT pg_backend_pid()"), {}).value(0).toLongLong();
}

bool RequireLocalBackend(qint64 AProcessId, const QString& ADatabase) {
    const QString why = TStalledBackend::WhyNotLocalBackend(AProcessId, ADatabase);
    if (why.isEmpty())
        return true;
    const std::string message = "cannot stall the test's server session: " + why.toStdString();
    // ADD_FAILURE does not return from the function, so only the skip needs a lambda.
    if (qEnvironmentVariable("CI") == u"true")
        ADD_FAILURE() << message;
    else
        [&message] { GTEST_SKIP() << message; }();
    return false;
}
