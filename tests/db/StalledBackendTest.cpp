// The stopping of a server process for the stall tests, tried on a process of
// the test's own: it goes on again also when the process that stopped it dies.

#include "support/StalledBackend.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <new>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// The state letter of /proc/<pid>/stat ('T' while stopped).
char ProcessState(qint64 AProcessId) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(AProcessId));
    if (!stat.open(QIODevice::ReadOnly))
        return '?';
    const QByteArray text = stat.readAll();
    const qsizetype end = text.lastIndexOf(')');
    return end >= 0 && end + 2 < text.size() ? text.at(end + 2) : '?';
}

// Waits with a generous deadline until the process is (AIn) or is not in AState.
bool WaitForState(qint64 AProcessId, char AState, bool AIn) {
    const QDeadlineTimer deadline(30000);
    while ((ProcessState(AProcessId) == AState) != AIn && !deadline.hasExpired())
        QThread::msleep(10);
    return (ProcessState(AProcessId) == AState) == AIn;
}

class TOwnSleeper {
public:
    TOwnSleeper() {
        FProcess.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        FProcess.waitForStarted(30000);
    }
    ~TOwnSleeper() {
        FProcess.kill();
        FProcess.waitForFinished(30000);
    }
    qint64 Id() const { return FProcess.processId(); }

private:
    QProcess FProcess;
};

TEST(StalledBackend, OnlyAServerProcessOfTheDatabaseMayBeStopped) {
    const TOwnSleeper sleeper;
    ASSERT_GT(sleeper.Id(), 0);
    EXPECT_EQ(TStalledBackend::WhyNotLocalBackend(sleeper.Id(), QStringLiteral("any")),
              QStringLiteral("process %1 is not a PostgreSQL server process of this machine (its program: \"%2\")")
                  .arg(sleeper.Id())
                  .arg(QFileInfo(QStringLiteral("/proc/%1/exe").arg(sleeper.Id())).symLinkTarget()));
    EXPECT_FALSE(TStalledBackend::WhyNotLocalBackend(999999999, QStringLiteral("any")).isEmpty());
}

TEST(StalledBackend, AStoppedProcessGoesOnWhenTheObjectGoesOrWhenItsOwnerDies) {
    const TOwnSleeper sleeper;
    ASSERT_GT(sleeper.Id(), 0);
    {
        const TStalledBackend stalled(sleeper.Id());
        ASSERT_TRUE(stalled.Stopped());
        EXPECT_TRUE(WaitForState(sleeper.Id(), 'T', true));
    }
    EXPECT_TRUE(WaitForState(sleeper.Id(), 'T', false));

    // The owner dies without its destructor, as a test killed by its time-out.
    const pid_t owner = fork();
    if (owner == 0) {
        // Made in place and never destroyed: no allocation in the forked child.
        alignas(TStalledBackend) unsigned char room[sizeof(TStalledBackend)];
        const auto* stalled = new (room) TStalledBackend(sleeper.Id());
        _exit(stalled->Stopped() ? 0 : 1);
    }
    ASSERT_GT(owner, 0);
    int status = 0;
    ASSERT_EQ(waitpid(owner, &status, 0), owner);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(WaitForState(sleeper.Id(), 'T', false));
}

}  // namespace
