/*
 * Plays one stall scenario: the session's server process stays stopped while the object lives, and
 * the wait hook reports when the program gives its statement up. Unless the fate is Ended, new
 * sessions are refused from the start, so the program cannot open one to end the stopped session.
 * The first wait that ends reopens the database, then continues the process and waits for it to
 * end (DoesIt) or continues it at once (Ended).
 */
#include "StalledSession.h"

#include "PgHarness.h"
#include "platform/dac/MSConnection.h"

#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

TStalledSession::TStalledSession(TMSConnection& AWatcher, qint64 APid, TStallFate AFate, bool AUserCancels)
    : FWatcher(AWatcher), FPid(APid), FFate(AFate) {
    FStopped.emplace(APid);
    if (FFate != TStallFate::Ended) {
        AllowPgConnections(FWatcher.Database(), false);
        FCutOff = true;
    }
    SetDacWaitHook([this, AUserCancels](TDacWait AStep) {
        if (AStep == TDacWait::Ends && !FGivenUp) {
            FGivenUp = true;
            StatementGivenUp();
        }
        // True asks the waiting code to stop, as Cancel would; only the GoesOn step is asked.
        return AUserCancels && AStep == TDacWait::GoesOn;
    });
}

TStalledSession::~TStalledSession() {
    // The hook goes first, so no later wait calls into an object being destroyed.
    SetDacWaitHook({});
    FStopped.reset();
    if (FCutOff) {
        try {
            AllowPgConnections(FWatcher.Database(), true);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

// Called while the program's statement unwinds: nothing may leave it.
void TStalledSession::StatementGivenUp() {
    try {
        if (FCutOff) {
            AllowPgConnections(FWatcher.Database(), true);
            FCutOff = false;
        }
        // It does the statement before the program looks.
        if (FFate == TStallFate::DoesIt) {
            EXPECT_TRUE(Resume());
        } else if (FFate == TStallFate::Ended) {
            FStopped.reset();
        }
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
}

bool TStalledSession::Resume() {
    // Destroying the TStalledBackend sends SIGCONT; the watcher connection then polls
    // pg_stat_activity every 20 ms until the pid is gone or 30 s pass.
    FStopped.reset();
    const QDeadlineTimer deadline(30000);
    while (Lives() && !deadline.hasExpired())
        QThread::msleep(20);
    return !Lives();
}

bool TStalledSession::Lives() const {
    return FWatcher.Engine()
               ->FirstRow(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = $1"), {FPid})
               .value(0)
               .toLongLong() > 0;
}
