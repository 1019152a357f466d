/*
 * Exercises TMSConnection end to end: rejected connect strings, finding a SQLite file, server
 * errors that must not leak a password, the lock timeout option, transactions with named
 * parameters, prepared statements, and what closing a connection does to its datasets. OpenError
 * and FailedOpening wrap an Open that must fail and return its message. They also assert that the
 * connection is left unopened, and FailedOpening checks that no Qt connection name stays
 * registered. ConnectionOnEngine runs on each engine given by INSTANTIATE_ENGINE_TESTS. The
 * PostgreSQL-only tests return early when RequirePg reports no server.
 */
#include "DacTestSupport.h"

#include "platform/core/Errors.h"
#include "platform/dac/ConnectionString.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QThread>
#include <climits>

namespace {

// Builds a fresh connection whose Open must fail. After the failure both Connected and the Qt
// handle's validity must be false, so a rejected string leaves nothing half open.
QString OpenError(const QString& connectString, const QString& baseFolder = QString()) {
    TMSConnection c;
    c.SetConnectString(connectString);
    c.SetBaseFolder(baseFolder);
    const QString message = DatabaseErrorOf([&] { c.Open(); });
    EXPECT_FALSE(c.Connected());
    EXPECT_FALSE(c.Handle().isValid());
    return message;
}

}  // namespace

TEST(Connection, ProviderMustBeKnown) {
    // An empty string and a string without Provider each get their own message, distinct from the
    // message for an unknown provider name.
    EXPECT_EQ(OpenError(QStringLiteral("Provider=SQLOLEDB.1;Data Source=srv;Initial Catalog=CFG")),
              QStringLiteral("Unknown database provider 'SQLOLEDB.1'"));
    EXPECT_EQ(OpenError(QString()), QStringLiteral("The connection string is empty"));
    EXPECT_EQ(OpenError(QStringLiteral("Data Source=x")), QStringLiteral("The connection string names no Provider"));
}

TEST(Connection, MissingSQLiteFileIsAnErrorAndIsNotCreated) {
    TestDir dir;
    // The relative path with a subfolder is resolved under baseFolder. The message must name the
    // file, and the file must still not exist afterwards: opening never creates it here.
    const QString message = OpenError(QStringLiteral("Provider=SQLite;Data Source=sub/none.db"), dir.path());
    EXPECT_TRUE(message.contains(QStringLiteral("does not exist"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("none.db"))) << message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("sub/none.db"))));
}

TEST(Connection, RelativeSQLiteFileIsTakenFromBaseFolder) {
    TestDir dir;
    TMSConnection creator;
    creator.SetBaseFolder(dir.path());
    creator.SetConnectString(QStringLiteral("Provider=SQLite;Data Source=CFG.db;Mode=Create"));
    // ExecSQL runs on a connection that was never opened explicitly. With Mode=Create and the base
    // folder it must leave dir/CFG.db behind.
    creator.ExecSQL(QStringLiteral("CREATE TABLE T (A INTEGER)"));
    creator.Close();
    ASSERT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("CFG.db"))));

    TMSConnection c;
    c.SetBaseFolder(dir.path());
    // Lower-case keys and a lower-case provider still work. Database reports the file name without
    // its .db ending, even before Open.
    c.SetConnectString(QStringLiteral("provider=sqlite;data source=CFG.db"));
    EXPECT_EQ(c.Database(), QStringLiteral("CFG"));
    c.Open();
    EXPECT_TRUE(c.Connected());
    EXPECT_EQ(c.EngineKind(), TEngineKind::SQLite);
    EXPECT_EQ(c.Database(), QStringLiteral("CFG"));
    EXPECT_TRUE(c.Handle().isOpen());
    // Two connections to the same file get distinct Qt connection names.
    EXPECT_NE(c.Handle().connectionName(), creator.Handle().connectionName());
}

TEST(Connection, ServerErrorsNeverShowThePassword) {
    if (!RequirePg())
        return;
    const QString server = PgServerConnectString();
    const QString host = ConnectionStringValue(server, QStringLiteral("Data Source"));
    // One case logs in with an unknown role against the real server host. The other targets port 1
    // on the local machine. Both carry a recognisable password that must appear nowhere in the
    // message.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Provider=PostgreSQL;Data Source=%1;Initial Catalog=postgres;User ID=no_such_role_x;"
                        "Password=Sw0rdfish_77").arg(host),
         QStringLiteral("The database server refused the login: check the user name and password.")},
        {QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1,1;Initial Catalog=postgres;User ID=a;"
                        "Password=Sw0rdfish_77"),
         QStringLiteral("The database server cannot be reached.")},
    };
    for (const auto& [connectString, sentence] : cases) {
        const QString message = OpenError(connectString);
        SCOPED_TRACE(message.toStdString());
        // The plain sentence, then the server's own words.
        EXPECT_EQ(message.section(u'\n', 0, 1), sentence + u'\n');
        EXPECT_GT(message.size(), sentence.size() + 10);
        EXPECT_FALSE(message.contains(QStringLiteral("Sw0rdfish")));
    }
}

class ConnectionOnEngine : public EngineTest {
protected:
    // Starts from an empty schema, so each test creates only the tables it needs.
    ConnectionOnEngine() : EngineTest(TestSchema::Empty) {}

    // The lock wait the engine applies: the server's setting; on a file, what
    // a write does while another connection holds the write lock: "0" given
    // up at once, "no limit" still waiting after three seconds (then stopped),
    // otherwise the whole half seconds it waited before giving up.
    QString LockWaitSetting() {
        // PostgreSQL reports its session setting directly, giving values such as 2s, 500ms or 0.
        if (IsPg()) {
            auto q = Query(QStringLiteral("SHOW lock_timeout"));
            q->Open();
            return q->Fields(0)->AsString();
        }
        // SQLite gives no setting to read, so the wait is measured instead. The holder connection
        // starts a transaction, and an insert on the fixture's connection is then timed.
        Connection().ExecSQL(QStringLiteral("CREATE TABLE IF NOT EXISTS LockWait (A INTEGER)"));
        auto holder = Connect();
        holder->StartTransaction();
        QElapsedTimer clock;
        clock.start();
        // The hook is consulted during the wait. Returning true for the GoesOn step after three
        // seconds cancels the wait with EDacWaitCancelled, which is read as "no limit".
        SetDacWaitHook([&clock](TDacWait AStep) { return AStep == TDacWait::GoesOn && clock.elapsed() >= 3000; });
        QString wait;
        try {
            Connection().ExecSQL(QStringLiteral("INSERT INTO LockWait (A) VALUES (1)"));
            wait = QStringLiteral("no wait: written");
        } catch (const EDacWaitCancelled&) {
            wait = QStringLiteral("no limit");
        } catch (const EDatabaseError&) {
            // Rounded down to whole half seconds with integer division. A 2000 ms timeout that
            // gives up after 2130 ms yields 2130 / 500 * 500 = 2000.
            wait = QString::number(clock.elapsed() / 500 * 500);
        }
        // The hook is cleared and the holder rolled back before returning, so the next call starts
        // with no hook and no open transaction.
        SetDacWaitHook({});
        holder->Rollback();
        return wait;
    }
};

TEST_P(ConnectionOnEngine, DefaultLockTimeoutSetsTheEngineWait) {
    // A new connection starts with 2000 ms, which PostgreSQL shows as 2s.
    EXPECT_EQ(Connection().Options()->DefaultLockTimeout(), 2000);
    EXPECT_EQ(LockWaitSetting(), IsPg() ? QStringLiteral("2s") : QStringLiteral("2000"));
    struct Case { int timeout; const char* sqlite; const char* pg; };
    // -1 means no limit on SQLite. 0 gives up at once. PostgreSQL shows 0 for both, because it
    // shows no limit as 0 too.
    const Case cases[] = {{-1, "no limit", "0"}, {0, "0", "0"}, {500, "500", "500ms"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeout);
        Connection().Options()->SetDefaultLockTimeout(c.timeout);  // applied to the open connection
        EXPECT_EQ(LockWaitSetting(), QString::fromLatin1(IsPg() ? c.pg : c.sqlite));
        // Closing and opening again checks that the option is applied at every opening, not only
        // to the session that was live when it was set.
        Connection().Close();
        Connection().Open();  // and again when it opens
        EXPECT_EQ(LockWaitSetting(), QString::fromLatin1(IsPg() ? c.pg : c.sqlite));
    }
}

TEST_P(ConnectionOnEngine, LockTimeoutEndsTheWaitWithTheEngineError) {
    Connection().ExecSQL(QStringLiteral("CREATE TABLE T (K INTEGER PRIMARY KEY, V INTEGER)"));
    Connection().ExecSQL(QStringLiteral("INSERT INTO T (K, V) VALUES (1, 1)"));
    // The uncommitted update holds the row that the second connection will then wait for.
    Connection().StartTransaction();
    Connection().ExecSQL(QStringLiteral("UPDATE T SET V = 2 WHERE K = 1"));

    auto other = Connect();
    // Only the other connection gets the 100 ms timeout, so its update gives up quickly with the
    // engine's own wording.
    other->Options()->SetDefaultLockTimeout(100);
    const QString message = DatabaseErrorOf([&] { other->ExecSQL(QStringLiteral("UPDATE T SET V = 3 WHERE K = 1")); });
    EXPECT_TRUE(message.contains(IsPg() ? QStringLiteral("lock timeout") : QStringLiteral("locked")))
        << message.toStdString();
    Connection().Commit();
    // Once the commit releases the row, the same update succeeds, so the failed wait left the
    // other connection usable.
    other->ExecSQL(QStringLiteral("UPDATE T SET V = 3 WHERE K = 1"));
}

TEST_P(ConnectionOnEngine, TransactionsAndBoundStatements) {
    Connection().ExecSQL(QStringLiteral("CREATE TABLE T (K INTEGER, S VARCHAR(20))"));
    EXPECT_FALSE(Connection().InTransaction());
    Connection().StartTransaction();
    EXPECT_TRUE(Connection().InTransaction());
    // Parameter names match without regard to case (:k with K, :S with s). The quote and semicolon
    // in the value are stored as text and not run as SQL.
    Connection().ExecSQL(QStringLiteral("INSERT INTO T (K, S) VALUES (:k, :S)"), {{"K", 1}, {"s", "it's; DROP TABLE T"}});
    // Rolled back, so only the row with key 2 is expected to remain.
    Connection().Rollback();
    EXPECT_FALSE(Connection().InTransaction());
    Connection().StartTransaction();
    Connection().ExecSQL(QStringLiteral("INSERT INTO T (K, S) VALUES (:k, :S)"), {{"K", 2}, {"s", "it's; DROP TABLE T"}});
    Connection().Commit();

    auto q = Query(QStringLiteral("SELECT K, S FROM T"));
    q->Open();
    ASSERT_EQ(q->RecordCount(), 1);
    EXPECT_EQ(q->FieldByName(QStringLiteral("k"))->AsInteger(), 2);
    EXPECT_EQ(q->FieldByName(QStringLiteral("s"))->AsString(), QStringLiteral("it's; DROP TABLE T"));

    // A statement whose parameter has no value is refused, naming the parameter.
    const QString message = DatabaseErrorOf([&] { Connection().ExecSQL(QStringLiteral("DELETE FROM T WHERE K = :K")); });
    EXPECT_EQ(message, QStringLiteral("No value for parameter 'K'"));
    // A second statement after a parameterised one is refused, not dropped.
    DatabaseErrorOf([&] { Connection().ExecSQL(QStringLiteral("DELETE FROM T WHERE K = :K; DELETE FROM T"), {{"K", 1}}); });
    q->Close();
    q->Open();
    EXPECT_EQ(q->RecordCount(), 1);
}

TEST_P(ConnectionOnEngine, PreparedStatementRunsAgainWithOtherValuesAfterARollbackAndAFailure) {
    Connection().ExecSQL(QStringLiteral("CREATE TABLE T (K BIGINT PRIMARY KEY, S VARCHAR(20))"));
    TDacEngine& engine = *Connection().Engine();
    // The placeholder text comes from the engine and is not written by hand. Positions 0 and 1 are
    // bound to the first and second entries of the values list.
    const QString key = engine.Placeholder(0), text = engine.Placeholder(1);
    const auto insert = [&](const QVariant& k, const QVariant& s) {
        return engine.ExecutePrepared(QStringLiteral("insert_t"),
                                      QStringLiteral("INSERT INTO T (K, S) VALUES (%1, %2)").arg(key, text),
                                      {k, s});
    };
    const auto update = [&](const QString& s, int above) {
        // Each statement keeps a fixed name while its arguments change between calls.
        return engine.ExecutePrepared(QStringLiteral("update_t"),
                                      QStringLiteral("UPDATE T SET S = %1 WHERE K > %2").arg(key, text),
                                      {s, above});
    };
    // First run inside a transaction that is rolled back.
    Connection().StartTransaction();
    EXPECT_EQ(insert(1, QStringLiteral("one")), 1);
    Connection().Rollback();
    // A key wider than the first run's and a null text.
    EXPECT_EQ(insert(qint64(5000000000), QStringLiteral("it's; DROP TABLE T")), 1);
    EXPECT_EQ(insert(2, QVariant()), 1);
    DatabaseErrorOf([&] { insert(2, QStringLiteral("again")); });  // a duplicate key is the server's error
    // PostgreSQL refuses every statement of a failed transaction, a first run too; SQLite goes on.
    Connection().StartTransaction();
    // The duplicate key 2 makes the transaction fail. PostgreSQL then refuses the update as well,
    // while SQLite runs it; the Rollback below undoes it either way.
    DatabaseErrorOf([&] { Connection().ExecSQL(QStringLiteral("INSERT INTO T (K, S) VALUES (2, 'b')")); });
    bool refused = false;
    try {
        update(QStringLiteral("y"), 0);
    } catch (const EDatabaseError&) {
        refused = true;
    }
    EXPECT_EQ(refused, IsPg());
    Connection().Rollback();
    EXPECT_EQ(insert(3, QStringLiteral("three")), 1);
    // Keys 3 and 5000000000 are above 2, so the update reports 2 rows. Row 2 keeps its null text,
    // which reads back as empty after the colon.
    EXPECT_EQ(update(QStringLiteral("x"), 2), 2);

    auto q = Query(QStringLiteral("SELECT K, S FROM T ORDER BY K"));
    q->Open();
    ASSERT_EQ(q->RecordCount(), 3);
    const QStringList expected = {QStringLiteral("2:"), QStringLiteral("3:x"),
                                  QStringLiteral("5000000000:x")};
    QStringList rows;
    for (q->First(); !q->Eof(); q->Next())
        rows.append(q->Fields(0)->AsString() + u':' + q->Fields(1)->AsString());
    EXPECT_EQ(rows, expected);
}

TEST_P(ConnectionOnEngine, ClosingTheConnectionClosesItsDataSets) {
    // The query is bound to a connection that it does not own. Closing the connection closes the
    // query, reopening the query reopens the connection, and destroying the connection deactivates
    // the query and clears its Connection pointer.
    auto connection = Connect();
    TMSQuery q;
    q.SetConnection(connection.get());
    q.SetSQL(QStringLiteral("SELECT 1 AS One"));
    q.Open();
    connection->Close();
    EXPECT_FALSE(q.Active());
    EXPECT_FALSE(connection->Handle().isValid());
    q.Open();  // opens the connection again
    EXPECT_TRUE(connection->Connected());
    connection.reset();
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(q.Connection(), nullptr);
}

INSTANTIATE_ENGINE_TESTS(ConnectionOnEngine);

namespace {

// The message of a first opening that fails; the connection keeps no Qt connection.
QString FailedOpening(TMSConnection& connection) {
    // Comparing the count of QSqlDatabase names before and after shows that a failed Open leaves
    // no Qt connection registered.
    const qsizetype before = QSqlDatabase::connectionNames().size();
    const QString message = DatabaseErrorOf([&] { connection.Open(); });
    EXPECT_FALSE(connection.Connected());
    EXPECT_EQ(QSqlDatabase::connectionNames().size(), before);
    return message;
}

}  // namespace

TEST(Connection, AnSQLiteFileThatIsNoDatabaseLeavesNoHandleBehind) {
    TestDir dir;
    // A text file is passed as the database. The message is a plain sentence, then SQLite's own
    // words, then the file path.
    const QString file = dir.write(QStringLiteral("notes.db"), "These are notes, not a database.");
    TMSConnection c;
    c.SetConnectString(QStringLiteral("Provider=SQLite;Data Source=") + file);
    EXPECT_EQ(FailedOpening(c),
              QStringLiteral("The database is damaged.\n\nfile is not a database\nDatabase file: \"%1\"").arg(file));
}

TEST(Connection, OpeningALockedSQLiteFileWaitsTheLockTimeoutOnly) {
    TestDir dir;
    const QString connectString = QStringLiteral("Provider=SQLite;Data Source=") + dir.file(QStringLiteral("t.db"));
    TMSConnection holder;
    // The holder creates the file and ends inside BEGIN EXCLUSIVE, so it keeps the lock until the
    // Rollback further down.
    holder.SetConnectString(connectString + QStringLiteral(";Mode=Create"));
    // Without the write-ahead log an exclusive lock keeps readers out, and the
    // opening's first statements read.
    holder.ExecSQL(QStringLiteral("PRAGMA journal_mode = DELETE; CREATE TABLE T (A INTEGER); BEGIN EXCLUSIVE; "
                                  "INSERT INTO T VALUES (1)"));

    TMSConnection c;
    c.SetConnectString(connectString);
    // 100 ms is far below the driver's five-second wait, so a time under 5000 ms shows that this
    // timeout governs the opening.
    c.Options()->SetDefaultLockTimeout(100);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(FailedOpening(c),
              QStringLiteral("database is locked\n\nDatabase file: \"%1\"").arg(dir.file(QStringLiteral("t.db"))));
    // Not the driver's own wait, which lasts five seconds at least: the whole room
    // below it is left to a slow machine.
    EXPECT_LT(clock.elapsed(), 5000);

    // Once the exclusive transaction ends, the same connection object opens, so the failed attempt
    // left it reusable.
    holder.Rollback();
    c.Open();
    EXPECT_TRUE(c.Connected());
}

TEST(Connection, APostgreSQLOpeningThatFailsEndsItsServerSession) {
    if (!RequirePg())
        return;
    PgTestDatabase database;
    TMSConnection admin;
    // The admin connection stays open throughout and later counts the sessions, its own included.
    admin.SetConnectString(database.ConnectString());
    // Sessions opened from now on fail while the program names them, after logging in.
    admin.ExecSQL(QStringLiteral("CREATE SCHEMA shadow; "
                                 "CREATE FUNCTION shadow.set_config(text, text, boolean) RETURNS text "
                                 "LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'session set-up refused'; END $$; "
                                 "ALTER DATABASE %1 SET search_path = shadow, pg_catalog, public")
                      .arg(TDacEngine::QuoteName(database.Name())));

    TMSConnection c;
    c.SetConnectString(database.ConnectString());
    // The opening fails only after the login succeeded, so the server had already started a
    // session for it.
    EXPECT_TRUE(FailedOpening(c).contains(QStringLiteral("session set-up refused")));

    const auto sessions = [&] {
        auto q = std::make_unique<TMSQuery>();
        q->SetConnection(&admin);
        q->SetSQL(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database()"));
        q->Open();
        return q->Fields(0)->AsInteger();
    };
    // The server may take a moment to drop the ended session, so the count is polled every 20 ms
    // for up to ten seconds.
    QDeadlineTimer deadline(10000);
    while (sessions() > 1 && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(sessions(), 1);  // the test's own
}
