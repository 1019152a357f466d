/*
 * Checks that DacPrepareSessions opens server sessions ahead of need, that the next connections
 * with the same connection string take them, and how unused ones end. The fixture opens a watching
 * connection to a fresh PostgreSQL test database and counts every other backend of that database
 * through pg_stat_activity. Each test compares those process ids before and after its connections
 * open. When RequirePg fails, the fixture has no database and every PostgreSQL test returns at
 * once. A last test covers inputs for which nothing is prepared.
 */
#include "DacTestSupport.h"

#include "platform/dac/ConnectionString.h"
#include "platform/dac/PreparedSessions.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace {

// Sessions opened ahead on the PostgreSQL test server, seen from a watching
// connection of the same database.
class PreparedSessions : public testing::Test {
protected:
    void SetUp() override {
        // When RequirePg returns false, FDatabase stays null, and each test checks that pointer
        // before doing anything.
        if (!RequirePg())
            return;
        FDatabase = std::make_unique<PgTestDatabase>();
        // The watcher is on the same database, so its own pid can be left out with pg_backend_pid.
        // Every other pid is then a prepared or taken session.
        FWatch.SetConnectString(FDatabase->ConnectString());
        FWatch.Open();
    }

    QString ConnectString() const { return FDatabase->ConnectString(); }

    // The sessions of the database other than the watching one.
    QSet<int> OtherSessions() {
        TMSQuery query;
        query.SetConnection(&FWatch);
        query.SetSQL(QStringLiteral("SELECT pid FROM pg_stat_activity "
                                    "WHERE datname = current_database() AND pid <> pg_backend_pid()"));
        query.Open();
        QSet<int> pids;
        for (query.First(); !query.Eof(); query.Next())
            pids.insert(query.Fields(0)->AsInteger());
        return pids;
    }

    // Opens ACount sessions ahead and waits until the server shows them; their pids.
    QSet<int> Prepare(int ACount, int ALifeMsecs = kPreparedSessionLifeMsecs) {
        DacPrepareSessions(ConnectString(), ACount, ALifeMsecs);
        // The server may not show the new sessions at once, so the count is polled until it
        // reaches ACount. The pids are then read again, because the polled set is not kept.
        EXPECT_TRUE(WaitFor([&] { return OtherSessions().size() == ACount; }));
        return OtherSessions();
    }

    static int SessionOf(TMSConnection& AConnection) {
        AConnection.Open();
        // Opening first means that a prepared session, if one is taken, is the backend asked for
        // its pid.
        return AConnection.Engine()->FirstRow(QStringLiteral("SELECT pg_backend_pid()"), {}).value(0).toInt();
    }

    std::unique_ptr<PgTestDatabase> FDatabase;
    TMSConnection FWatch;
};

// The connection is configured but not opened, so each test decides when it takes a session.
std::unique_ptr<TMSConnection> Connection(const QString& AConnectString) {
    auto connection = std::make_unique<TMSConnection>();
    connection->SetConnectString(AConnectString);
    return connection;
}

}  // namespace

TEST_F(PreparedSessions, TheConnectionsThatOpenNextTakeThemAndLaterOnesOpenTheirOwn) {
    if (!FDatabase)
        return;
    const QSet<int> prepared = Prepare(2);
    ASSERT_EQ(prepared.size(), 2);

    const auto first = Connection(ConnectString());
    const auto second = Connection(ConnectString());
    const auto third = Connection(ConnectString());
    // This is set before the first open. The test can then check that a session prepared without
    // the option still gets the connection's lock timeout once taken.
    first->Options()->SetDefaultLockTimeout(5000);
    // Two sessions are prepared, so the first two opens take both pids, in either order. The third
    // finds none left and opens its own, which makes three other sessions.
    EXPECT_EQ((QSet<int>{SessionOf(*first), SessionOf(*second)}), prepared);
    EXPECT_FALSE(prepared.contains(SessionOf(*third)));
    EXPECT_EQ(OtherSessions().size(), 3);
    // A session taken is an ordinary one: it writes, and it holds its connection's settings.
    first->ExecSQL(QStringLiteral("CREATE TABLE T (A INTEGER)"));
    // The 5000 milliseconds set above show on the server as "5s".
    EXPECT_EQ(first->Engine()->FirstRow(QStringLiteral("SHOW lock_timeout"), {}).value(0).toString(),
              QStringLiteral("5s"));
}

TEST_F(PreparedSessions, OnlyAConnectionOfTheSameLoginTakesOne) {
    if (!FDatabase)
        return;
    const QSet<int> prepared = Prepare(1);
    ASSERT_EQ(prepared.size(), 1);

    // OtherSessions does not count a connection to another test database. The set therefore still
    // equals the prepared pids only if that connection left the prepared session alone.
    PgTestDatabase elsewhere;
    const auto other = Connection(elsewhere.ConnectString());
    other->Open();
    EXPECT_EQ(OtherSessions(), prepared);

    const auto same = Connection(ConnectString());
    EXPECT_EQ(QSet<int>{SessionOf(*same)}, prepared);
}

TEST_F(PreparedSessions, OneThatTheServerEndedMeanwhileIsReplacedByANewSession) {
    if (!FDatabase)
        return;
    const QSet<int> prepared = Prepare(1);
    ASSERT_EQ(prepared.size(), 1);
    const int ended = *prepared.cbegin();
    // Ending the backend from the watcher makes the prepared session die while idle. The wait
    // makes sure it is gone before any connection opens.
    FWatch.Engine()->FirstRow(QStringLiteral("SELECT pg_terminate_backend($1)"), {ended});
    ASSERT_TRUE(WaitFor([&] { return OtherSessions().isEmpty(); }));

    const auto connection = Connection(ConnectString());
    const int session = SessionOf(*connection);
    // The dead session is not handed out. A new one is opened, and it is then the only other
    // session.
    EXPECT_NE(session, ended);
    EXPECT_EQ(OtherSessions(), QSet<int>{session});
}

TEST_F(PreparedSessions, ThoseNotTakenEndAfterTheirLife) {
    if (!FDatabase)
        return;
    // With a life of 3000 ms, both unused sessions end on their own, so a connection opened
    // afterwards has only its own session.
    ASSERT_EQ(Prepare(2, 3000).size(), 2);
    EXPECT_TRUE(WaitFor([&] { return OtherSessions().isEmpty(); }));
    const auto connection = Connection(ConnectString());
    connection->Open();
    EXPECT_EQ(OtherSessions().size(), 1);
}

TEST_F(PreparedSessions, ARefusedLoginIsToldByTheConnectionThatTakesIt) {
    if (!FDatabase)
        return;
    QString wrong = ConnectString();
    // Only the password value is swapped, so user and server stay the same. The assert below
    // proves that the replace matched.
    wrong.replace(QStringLiteral("Password=") + ConnectionStringValue(wrong, QStringLiteral("Password")),
                  QStringLiteral("Password=Not_the_Passw0rd"));
    ASSERT_NE(wrong, ConnectString());
    // A plain open with the wrong password gives the reference message for the prepared case.
    const QString direct = DatabaseErrorOf([&] { Connection(wrong)->Open(); });
    // The program's words, then the server's, which name the user.
    const QString user = ConnectionStringValue(ConnectString(), QStringLiteral("User ID"));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^The database server refused the login: check the user name and "
                                          "password\\.\n\nconnection to server [^\n]+ failed: FATAL:  "
                                          "password authentication failed for user \"%1\"$")
                               .arg(QRegularExpression::escape(user)))
            .match(direct)
            .hasMatch())
        << direct.toStdString();

    // Preparing with a refused login must not throw. Its failure is given, word for word, by the
    // connection that then opens.
    DacPrepareSessions(wrong, 2);
    EXPECT_EQ(DatabaseErrorOf([&] { Connection(wrong)->Open(); }), direct);
    // The wrong password must not appear in the message.
    EXPECT_FALSE(direct.contains(QStringLiteral("Not_the_Passw0rd")));
}

// Nothing is opened ahead for a SQLite file, nor for a connection string
// that cannot be read: the connection that opens it tells what is wrong.
TEST(PreparedSessionsOfNoServer, NothingIsOpenedAndNothingIsThrown) {
    TestDir dir;
    const QString file = dir.file(QStringLiteral("none.db"));
    // A SQLite provider prepares nothing, so the file is never created.
    DacPrepareSessions(QStringLiteral("Provider=SQLite;Data Source=") + file, 2);
    EXPECT_FALSE(QFileInfo::exists(file));
    // The cases are an unclosed quote, a number after the host too large for a port, an unknown
    // provider and an empty string. Each must return without throwing.
    for (const QString& unreadable : {QStringLiteral("Provider=PostgreSQL;Data Source=\"unclosed"),
                                      QStringLiteral("Provider=PostgreSQL;Data Source=host,99999"),
                                      QStringLiteral("Provider=Other;Data Source=host"), QString()})
        EXPECT_NO_THROW(DacPrepareSessions(unreadable, 2)) << unreadable.toStdString();
}
