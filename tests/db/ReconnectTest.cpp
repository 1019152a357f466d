/*
 * Stages outages on a PostgreSQL test database and checks how a connection and TVhMSQuery data
 * sets come through them. An edit typed during an outage is kept and posted later, and browsing
 * survives a restart. A lock taken meanwhile by another workstation is refused with its holder, a
 * transaction lost with its session is never resumed, and a stalled backend gives the timeout
 * error. The fixture's admin_ connection ends the session under test, closes the database to new
 * sessions and reads values back from outside. A SQLite suite checks that a file keeps one session
 * through edits, and a plain test checks how SiteCommandTimeout reads the site file.
 */
#include "db/VhMSAccess.h"
#include "db/VhSQLDatabase.h"
#include "platform/dac/Engine.h"
#include "platform/os/OsServices.h"
#include "support/EngineTest.h"
#include "support/StalledBackend.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <functional>
#include <memory>

namespace {

// A server restart as one session sees it, a server that refuses new
// sessions for a while, and a backend that stops answering, all played on
// the shared test server without disturbing anybody else's sessions.
class Reconnect : public EngineTest {
protected:
    // The delay is set on the session under test before admin_ connects, and the table exists
    // before either data set opens.
    void SetUpDatabase() override {
        Connection().ExecSQL("CREATE TABLE LockItem (UniqueKey VARCHAR(40), Id INTEGER PRIMARY KEY, Name VARCHAR(20))");
        Connection().ExecSQL("INSERT INTO LockItem (UniqueKey, Id, Name) VALUES ('k1', 1, 'one'), ('k2', 2, 'two')");
        Connection().Options()->SetReconnectDelay(20);
        admin_ = Connect();
    }

    // New sessions are allowed again before admin_ goes, so a test that failed while the database
    // was closed leaves it open for the next one.
    void TearDown() override {
        if (admin_)
            AllowConnections(true);
        admin_.reset();
        EngineTest::TearDown();
    }

    // Ordered by Id, so the current record after Open is Id 1 with key k1.
    std::unique_ptr<TVhMSQuery> Rows(TMSConnection& AConnection) {
        auto q = std::make_unique<TVhMSQuery>();
        q->SetConnection(&AConnection);
        q->SetSQL("SELECT * FROM LockItem ORDER BY Id");
        q->Open();
        return q;
    }

    // Ends the session as a server restart does ("terminating connection due
    // to administrator command") and waits until it is gone.
    void Terminate(TMSConnection& AConnection) {
        // The second argument makes pg_terminate_backend wait up to 10000 ms for the backend to
        // exit, and it returns true only once the backend has ended; the pid is printed on
        // failure.
        const qint64 pid = SessionProcess(AConnection);
        const QVariantList ended =
            admin_->Engine()->FirstRow("SELECT pg_terminate_backend($1::integer, 10000)", {pid});
        ASSERT_TRUE(ended.at(0).toBool()) << pid;
    }

    // Turns new sessions to the test's database away (the sessions open stay).
    void AllowConnections(bool AAllow) { AllowPgConnections(admin_->Database(), AAllow); }

    // Reads through admin_, so the value is what the server holds, not what the session under test
    // has buffered.
    QString NameOf(int AId) {
        return admin_->Engine()->FirstRow("SELECT Name FROM LockItem WHERE Id = $1", {AId}).at(0).toString();
    }

    std::unique_ptr<TMSConnection> admin_;  // plays the server's operator
};

// New sessions are refused before the session is ended, so the post cannot quietly reconnect.
TEST_P(Reconnect, EditTypedDuringAnOutageIsPostedOnceTheServerIsBack) {
    auto rows = Rows(Connection());
    rows->Edit();
    rows->FieldByName("Name")->SetAsString("typed");
    AllowConnections(false);
    Terminate(Connection());

    try {
        rows->Post();
        FAIL() << "posted without a server";
    } catch (const EDacConnectionLost& e) {
        // Only the first line of the message is compared.
        EXPECT_EQ(e.Message().section('\n', 0, 0),
                  "The connection to the database server was lost and could not be made again.");
        EXPECT_EQ(e.Kind(), TDbErrorKind::ConnectionLost);
    }
    // The failed post leaves the connection closed but keeps the data set in edit with the typed
    // value.
    EXPECT_FALSE(Connection().Connected());
    EXPECT_EQ(rows->State(), dsEdit);
    EXPECT_EQ(rows->FieldByName("Name")->AsString(), "typed");

    AllowConnections(true);
    // With sessions allowed again, the same post reconnects and writes the value.
    rows->Post();
    EXPECT_TRUE(Connection().Connected());
    EXPECT_EQ(rows->State(), dsBrowse);
    EXPECT_EQ(NameOf(1), "typed");
    // The lock taken again for the post is dropped after it: another workstation edits the row.
    auto other = Rows(*admin_);
    // Editing succeeds on admin_ only if the lock retaken for the post was dropped after it.
    EXPECT_NO_THROW(other->Edit());
    other->Cancel();
}

TEST_P(Reconnect, BrowsingThroughARestartThenRefreshAndEditSucceed) {
    auto rows = Rows(Connection());
    Terminate(Connection());
    admin_->ExecSQL("UPDATE LockItem SET Name = 'changed' WHERE Id = 1");

    // Refresh reconnects after the ended session and sees the change admin_ made while it was
    // gone.
    rows->Refresh();
    EXPECT_EQ(rows->FieldByName("Name")->AsString(), "changed");
    rows->Edit();
    rows->FieldByName("Name")->SetAsString("edited");
    rows->Post();
    EXPECT_EQ(NameOf(1), "edited");
}

TEST_P(Reconnect, RowTakenByAnotherWorkstationMeanwhileIsRefusedWithItsHolderAndTheTypingKept) {
    auto rows = Rows(Connection());
    rows->Edit();
    rows->FieldByName("Name")->SetAsString("mine");
    Terminate(Connection());
    auto other = Rows(*admin_);
    // admin_ edits k1 after the session under test was ended, so it holds the lock when the kept
    // edit is posted.
    other->Edit();

    try {
        rows->Post();
        FAIL() << "posted over another workstation's lock";
    } catch (const EVhDBLockError& e) {
        EXPECT_EQ(e.Message().split("\r\n").value(2), "The record is already being edited.") << e.what();
        // Both connections run on this machine as this user, so the holder's names equal the local
        // ones, cut to 30 characters.
        EXPECT_EQ(e.UserName, os::LogonUserName().left(30));
        EXPECT_EQ(e.ComputerName, os::ComputerName().left(30));
        EXPECT_EQ(e.UniqueKey, "k1");
    }
    EXPECT_EQ(rows->State(), dsEdit);
    EXPECT_EQ(rows->FieldByName("Name")->AsString(), "mine");
    // The refused post wrote nothing.
    EXPECT_EQ(NameOf(1), "one");

    other->Cancel();
    // Once admin_ cancels, the kept edit posts.
    rows->Post();
    EXPECT_EQ(NameOf(1), "mine");
}

TEST_P(Reconnect, TransactionLostWithItsSessionIsNeitherCommittedNorContinuedOnANewOne) {
    Connection().StartTransaction();
    Connection().ExecSQL("UPDATE LockItem SET Name = 'first' WHERE Id = 1");
    Terminate(Connection());

    // A statement after the loss throws, yet the connection still counts the transaction as open
    // rather than moving it to a new session.
    EXPECT_THROW(Connection().ExecSQL("UPDATE LockItem SET Name = 'second' WHERE Id = 2"), EDacConnectionLost);
    EXPECT_TRUE(Connection().InTransaction());
    // Commit throws as well and ends the transaction; neither update reached the server.
    EXPECT_THROW(Connection().Commit(), EDacConnectionLost);
    EXPECT_FALSE(Connection().InTransaction());
    EXPECT_EQ(NameOf(1), "one");
    EXPECT_EQ(NameOf(2), "two");

    // Once the transaction is ended, the next statement connects anew.
    Connection().ExecSQL("UPDATE LockItem SET Name = 'later' WHERE Id = 2");
    EXPECT_EQ(NameOf(2), "later");
}

TEST_P(Reconnect, SilentBackendGivesTheTimeoutErrorWithinTheLimit) {
    const qint64 pid = SessionProcess(Connection());
    // Only this test's own session on this machine's server is ever stopped.
    if (!RequireLocalBackend(pid, Connection().Database()))
        return;
    // 1000 ms matches the "1 second" in the expected message.
    Connection().Options()->SetCommandTimeout(1000);
    QList<TDacWait> waits;  // what the window would be told: the hourglass on, then off
    // Every step but GoesOn is recorded; exactly Begins and then Ends are expected.
    SetDacWaitHook([&waits](TDacWait AStep) {
        if (AStep != TDacWait::GoesOn)
            waits.append(AStep);
        return false;
    });
    // The hook is removed on every way out of the test, a failed assertion included.
    const auto unhook = qScopeGuard([] { SetDacWaitHook({}); });

    QElapsedTimer clock;
    clock.start();
    {
        // The shared server never stays stalled, whatever the checks below do.
        const TStalledBackend stalled(pid);
        ASSERT_TRUE(stalled.Stopped());
        try {
            Connection().ExecSQL("SELECT 1");
            FAIL() << "a stopped backend answered";
        } catch (const EDacConnectionLost& e) {
            EXPECT_EQ(e.Message(),
                      "The database server did not answer within 1 second. The connection was dropped; "
                      "try again: the program connects anew.");
        }
    }
    // The error came no sooner than the 1000 ms timeout and less than 10 s after it.
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_LT(clock.elapsed(), 1000 + 10000);
    EXPECT_FALSE(Connection().Connected());
    EXPECT_EQ(waits, (QList<TDacWait>{TDacWait::Begins, TDacWait::Ends}));

    // The next statement connects anew and succeeds.
    Connection().ExecSQL("UPDATE LockItem SET Name = 'after' WHERE Id = 1");
    EXPECT_EQ(NameOf(1), "after");
}

INSTANTIATE_TEST_SUITE_P(Pg, Reconnect, testing::Values(TestEngine::PostgreSQL), TestEngineName);

// A file has no server to lose: closing and opening again behaves as it always did.
class SQLiteSession : public EngineTest {};

// An unchanged SessionNumber after the edit and post shows that the file connection never
// reconnected.
TEST_P(SQLiteSession, StaysConnectedAndKeepsOneSessionThroughEdits) {
    Connection().ExecSQL("CREATE TABLE LockItem (UniqueKey VARCHAR(40), Id INTEGER PRIMARY KEY, Name VARCHAR(20))");
    Connection().ExecSQL("INSERT INTO LockItem VALUES ('k1', 1, 'one')");
    const quint64 session = Connection().SessionNumber();
    auto rows = std::make_unique<TVhMSQuery>();
    rows->SetConnection(&Connection());
    rows->SetSQL("SELECT * FROM LockItem");
    rows->Open();
    rows->Edit();
    rows->FieldByName("Name")->SetAsString("x");
    rows->Post();
    EXPECT_TRUE(Connection().Connected());
    EXPECT_EQ(Connection().SessionNumber(), session);
    Connection().Close();
    EXPECT_FALSE(Connection().Connected());
    EXPECT_FALSE(Connection().InTransaction());
}

INSTANTIATE_TEST_SUITE_P(File, SQLiteSession, testing::Values(TestEngine::SQLite), TestEngineName);

// Section and key match in any case and with spaces around the equals sign; 1.5 gives 1500 ms. An
// empty value, zero, a negative, a comma decimal, inf, a word, another section or a missing file
// all give 30000.
TEST(SiteCommandTimeout, ReadsSecondsFromTheSiteFileAndFallsBackOnAnythingElse) {
    TestDir dir;
    struct Case {
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"[SQL]\nCommandTimeoutSeconds=2\n", 2000},
        {"[sql]\ncommandtimeoutseconds = 1.5\n", 1500},
        {"[SQL]\nCommandTimeoutSeconds=\n", 30000},
        {"[SQL]\nCommandTimeoutSeconds=0\n", 30000},
        {"[SQL]\nCommandTimeoutSeconds=-5\n", 30000},
        {"[SQL]\nCommandTimeoutSeconds=1,5\n", 30000},
        {"[SQL]\nCommandTimeoutSeconds=inf\n", 30000},
        {"[SQL]\nCommandTimeoutSeconds=ten\n", 30000},
        {"[Other]\nCommandTimeoutSeconds=2\n", 30000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SiteCommandTimeout(dir.write("Varnholt.ini", c.text)), c.expected);
    }
    EXPECT_EQ(SiteCommandTimeout(dir.file("missing.ini")), 30000);
}

} // namespace
