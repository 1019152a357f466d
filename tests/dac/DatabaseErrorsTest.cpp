/*
 * Checks that a database failure reaches the caller as an EDatabaseError with a kind and a
 * message, which is a plain sentence, a blank line, then the engine's details, or the engine's
 * text alone when no sentence applies. The fixture tests run once per engine through
 * INSTANTIATE_ENGINE_TESTS and provoke each error with one statement on a shared Item table. The
 * ServerLogin tests open throwaway connections with crafted connect strings. ReadOnlySQLite
 * changes file and folder modes, then runs a separate probe process so that the modes actually
 * bind.
 */
#include "DacTestSupport.h"
#include "platform/dac/ConnectionString.h"
#include "platform/dac/Engine.h"
#include "support/EngineSiteTest.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDriver>
#include <grp.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The database error that f throws; a failure (and an empty error) when none.
template <typename F>
EDatabaseError ErrorOf(F f) {
    try {
        f();
    } catch (const EDatabaseError& e) {
        return e;
    }
    // ADD_FAILURE records the failure without aborting, and the empty error lets the caller's
    // later expectations still run and fail visibly.
    ADD_FAILURE() << "no EDatabaseError";
    return EDatabaseError(QString());
}

QString SQLiteFile(const TestDatabase& database) {
    // For SQLite the Data Source value is the database file path, which SQLite's details name on
    // their last line.
    return ConnectionStringValue(database.ConnectString(), QStringLiteral("Data Source"));
}

class DatabaseErrors : public EngineTest {
protected:
    DatabaseErrors() : EngineTest(TestSchema::Empty) {}

    void SetUpDatabase() override {
        // On SQLite the CHECK is what refuses 99999999999, so the "beyond the type" case expects
        // the check's text there but PostgreSQL's integer range error.
        Connection().ExecSQL(QStringLiteral(
            "CREATE TABLE Item (Id INTEGER PRIMARY KEY, Name VARCHAR(10), Qty INTEGER CHECK (Qty BETWEEN 0 AND 100))"));
        Connection().ExecSQL(QStringLiteral("INSERT INTO Item (Id, Name, Qty) VALUES (1, 'one', 1)"));
        // SQLite keeps text of any length in a VARCHAR(10): only its own limit, lowered here, refuses a value.
        if (!IsPg())
            sqlite3_limit(*static_cast<sqlite3* const*>(Connection().Handle().driver()->handle().constData()),
                          SQLITE_LIMIT_LENGTH, 1000);
    }

    // SQLite's text as the details give it: the engine's words, then the file.
    QString SQLiteDetails(const QString& AText) const {
        return AText + QStringLiteral("\nDatabase file: \"") + SQLiteFile(Database()) + u'"';
    }
};

TEST_P(DatabaseErrors, WhatAUserCanCauseIsToldInOnePlainSentenceWithTheEnginesTextBelow) {
    struct Case {
        const char* what;
        TDbErrorKind kind;
        QString sql;
        const char* sentence;
        const char* sqlite;      // SQLite's whole text
        const char* postgresql;  // the server's first line
    };
    // 2000 characters exceeds both the 1000-byte SQLite limit set in SetUpDatabase and
    // PostgreSQL's VARCHAR(10).
    const QString tooLong = QString(2000, u'x');
    const Case cases[] = {
        {"too long", TDbErrorKind::ValueTooLong, "INSERT INTO Item (Id, Name) VALUES (2, '" + tooLong + "')",
         "A value is too long for its field.", "string or blob too big",
         "value too long for type character varying(10)"},
        {"refused by the check", TDbErrorKind::OutOfRange, "UPDATE Item SET Qty = 500 WHERE Id = 1",
         "A value is outside the range its field allows.", "CHECK constraint failed: Qty BETWEEN 0 AND 100",
         "new row for relation \"item\" violates check constraint \"item_qty_check\""},
        {"beyond the type", TDbErrorKind::OutOfRange, "INSERT INTO Item (Id, Qty) VALUES (3, 99999999999)",
         "A value is outside the range its field allows.", "CHECK constraint failed: Qty BETWEEN 0 AND 100",
         "integer out of range"},
        {"duplicate", TDbErrorKind::Duplicate, "INSERT INTO Item (Id, Name) VALUES (1, 'again')",
         "A record with the same key already exists.", "UNIQUE constraint failed: Item.Id",
         "duplicate key value violates unique constraint \"item_pkey\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EDatabaseError e = ErrorOf([&] { Connection().ExecSQL(c.sql); });
        EXPECT_EQ(e.Kind(), c.kind);
        // The expected message is built from the actual details, so this line pins only the
        // sentence and the blank-line separator, and the engine-specific lines below pin the
        // details.
        EXPECT_EQ(e.Message(), QString::fromLatin1(c.sentence) + QStringLiteral("\n\n") + e.Details());
        // Only the server's first line is compared, so any further lines PostgreSQL adds do not
        // affect the test.
        if (IsPg())
            EXPECT_EQ(e.Details().section(u'\n', 0, 0), QString::fromLatin1(c.postgresql));
        else
            EXPECT_EQ(e.Details(), SQLiteDetails(QString::fromLatin1(c.sqlite)));
    }
}

TEST_P(DatabaseErrors, ARowAnotherUserDeletedIsToldAsSuch) {
    auto q = Query(QStringLiteral("SELECT * FROM Item"));
    q->Open();
    // The delete runs on a second connection, so q still holds row 1 in memory and the later
    // update matches zero rows, hence "Found 0 records".
    Connect()->ExecSQL(QStringLiteral("DELETE FROM Item WHERE Id = 1"));
    q->Edit();
    q->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("changed"));
    const EDatabaseError e = ErrorOf([&] { q->Post(); });
    EXPECT_EQ(e.Kind(), TDbErrorKind::RowGone);
    EXPECT_EQ(e.Message(), QStringLiteral("The record is no longer in the database; another user may have deleted "
                                          "it.\n\nUpdate failed. Found 0 records."));
    // Cancel leaves the edit state the failed Post left the dataset in.
    q->Cancel();
}

TEST_P(DatabaseErrors, OtherErrorsKeepTheEnginesTextAndSQLiteNamesItsFile) {
    const EDatabaseError e = ErrorOf([&] { Connection().ExecSQL(QStringLiteral("SELECT * FROM NoSuchTable")); });
    EXPECT_EQ(e.Kind(), TDbErrorKind::Other);
    if (IsPg()) {
        // For an unclassified PostgreSQL error the server's text is the message itself, with no
        // sentence and empty details, while SQLite keeps its text and adds the file line after a
        // blank line.
        EXPECT_EQ(e.Details(), QString());
        EXPECT_EQ(e.Message().section(u'\n', 0, 0), QStringLiteral("relation \"nosuchtable\" does not exist"));
    } else {
        EXPECT_EQ(e.Message(), QStringLiteral("no such table: NoSuchTable\n\nDatabase file: \"") +
                                   SQLiteFile(Database()) + u'"');
    }
}

TEST_P(DatabaseErrors, ASessionTheServerEndedIsALostConnection) {
    if (!IsPg())
        GTEST_SKIP() << "SQLite has no server session";
    // The server ends the session in the middle of the session's own statement.
    const EDatabaseError first =
        ErrorOf([&] { Connection().ExecSQL(QStringLiteral("SELECT pg_terminate_backend(pg_backend_pid())")); });
    EXPECT_EQ(first.Kind(), TDbErrorKind::ConnectionLost);
    EXPECT_EQ(first.Message(),
              QStringLiteral("The connection to the database server was lost. Try again: the program connects anew.\n\n") +
                  first.Details());
    // The server's text is kept verbatim, including the two spaces after "FATAL:".
    EXPECT_EQ(first.Details(), "FATAL:  terminating connection due to administrator command");
    // A lost session leaves the connection closed rather than half-open, which is why the next
    // statement can reconnect.
    EXPECT_FALSE(Connection().Connected());
    // The next statement connects anew.
    Connection().ExecSQL(QStringLiteral("SELECT 1"));
    EXPECT_TRUE(Connection().Connected());
}

TEST_P(DatabaseErrors, AServerSessionThatMayOnlyReadIsToldAsReadOnly) {
    if (!IsPg())
        GTEST_SKIP() << "read-only SQLite files and folders are tried as another user below";
    // This changes the session default, so the following DELETE runs in a read-only transaction
    // and fails.
    Connection().ExecSQL(QStringLiteral("SET default_transaction_read_only = on"));
    const EDatabaseError e = ErrorOf([&] { Connection().ExecSQL(QStringLiteral("DELETE FROM Item")); });
    EXPECT_EQ(e.Kind(), TDbErrorKind::ReadOnly);
    EXPECT_EQ(e.Message(), QStringLiteral("The database cannot be written to: it is read-only.\n\n"
                                          "cannot execute DELETE in a read-only transaction"));
}

INSTANTIATE_ENGINE_TESTS(DatabaseErrors);

// The message with which an opening of AConnectString fails.
EDatabaseError OpenError(const QString& AConnectString) {
    TMSConnection connection;
    connection.SetConnectString(AConnectString);
    // The connection is local to this call, so nothing stays open after the error is caught.
    return ErrorOf([&] { connection.Open(); });
}

TEST(ServerLogin, ARefusedLoginIsToldPlainlyWithoutThePassword) {
    if (!RequirePg())
        return;
    QString connectString = PgServerConnectString();
    const QString password = ConnectionStringValue(connectString, QStringLiteral("Password"));
    // Without a password in the string, the replace below would change nothing and the login would
    // not be refused.
    ASSERT_FALSE(password.isEmpty()) << "the test server's role needs a password for this test";
    // The wrong password contains "Sw0rdfish", the substring that the last expectation checks is
    // absent from the message.
    connectString.replace(QStringLiteral("Password=") + password, QStringLiteral("Password=Wr0ng_Sw0rdfish"));
    const EDatabaseError e = OpenError(connectString + QStringLiteral(";Initial Catalog=postgres"));
    EXPECT_EQ(e.Kind(), TDbErrorKind::LoginRefused);
    EXPECT_EQ(e.Message(), QStringLiteral("The database server refused the login: check the user name and "
                                          "password.\n\n") + e.Details());
    EXPECT_TRUE(e.Details().contains(QStringLiteral("password authentication failed"))) << e.Details().toStdString();
    EXPECT_FALSE(e.Message().contains(QStringLiteral("Sw0rdfish")));
}

TEST(ServerLogin, AHostWithAColonAndPortGetsTheCommaHint) {
    const EDatabaseError e = OpenError(QStringLiteral(
        "Provider=PostgreSQL;Data Source=127.0.0.1:54329;Initial Catalog=x;User ID=a;Password=Sw0rdfish;"
        "Connect Timeout=2"));
    EXPECT_EQ(e.Kind(), TDbErrorKind::Unreachable);
    EXPECT_EQ(e.Message(), QStringLiteral("The database server cannot be reached.\nWrite the port after a comma, not a "
                                          "colon: \"Data Source=127.0.0.1,54329\".\n\n") + e.Details());
    EXPECT_TRUE(e.Details().contains(QStringLiteral("could not translate host name"))) << e.Details().toStdString();
}

TEST(ServerLogin, ABadPortIsRefusedBeforeAnyConnection) {
    const EDatabaseError e = OpenError(QStringLiteral(
        "Provider=PostgreSQL;Data Source=127.0.0.1,abc;Initial Catalog=x;User ID=a;Password=Sw0rdfish"));
    // A port that fails to parse gives a message with no blank line and no details, because no
    // server was contacted.
    EXPECT_EQ(e.Message(), QStringLiteral("\"Data Source=127.0.0.1,abc\" has no valid port after the comma: write a "
                                          "number from 1 to 65535, as in \"Data Source=127.0.0.1,5432\"."));
}

// The database file and its folder as another user meets them: the tests run
// the probe as "nobody" when they run as root, whom no file mode stops.
class ReadOnlySQLite : public testing::Test {
protected:
    // Folder and file start writable for everyone, so each test only has to narrow the one mode it
    // checks.
    ReadOnlySQLite() : FDatabase(TestEngine::SQLite) {
        TMSConnection setup;
        setup.SetConnectString(FDatabase.ConnectString());
        setup.ExecSQL(QStringLiteral("CREATE TABLE Item (Id INTEGER PRIMARY KEY)"));
        SetMode(Folder(), 0777);
        SetMode(File(), 0666);
    }
    // Restores the folder even when a test left it at 0555.
    ~ReadOnlySQLite() override { SetMode(Folder(), 0777); }

    QString File() const { return SQLiteFile(FDatabase); }
    QString Folder() const { return QFileInfo(File()).absolutePath(); }
    // ASSERT_EQ in a void helper returns only from SetMode, so the calling test carries on after a
    // failed chmod.
    static void SetMode(const QString& APath, mode_t AMode) {
        ASSERT_EQ(::chmod(QFile::encodeName(APath).constData(), AMode), 0) << APath.toStdString();
    }

    // Runs the statements as the other user; the error's message, or "" when they ran.
    QString Probe(const QStringList& AStatements) const {
        QProcess probe;
        // Root ignores file modes, so the child drops to uid and gid 65534 before running.
        // Supplementary groups and the gid are changed first, because after setuid the process no
        // longer has the privilege to change them. Exit code 3 marks a failed drop.
        if (::geteuid() == 0)
            probe.setChildProcessModifier([] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                    ::_exit(3);
            });
        probe.start(QStringLiteral(DAC_PROBE_PATH), QStringList{FDatabase.ConnectString()} + AStatements);
        // Exit codes 0 and 1 are the probe's own results, where 1 means a statement failed;
        // anything higher, including 3 from the drop and a timeout, means it did not run.
        if (!probe.waitForFinished(30000) || probe.exitCode() > 1) {
            ADD_FAILURE() << "the probe did not run: " << probe.exitCode();
            return QStringLiteral("?");
        }
        // The stderr text is cut short by as many characters as the exit code: none when the
        // statements ran, one when a statement failed.
        return QString::fromUtf8(probe.readAllStandardError()).chopped(probe.exitCode());
    }

    TestDatabase FDatabase;
};

TEST_F(ReadOnlySQLite, AReadOnlyFileIsNamedAndWritableAgainOnceItsModeIsBack) {
    const QString insert = QStringLiteral("INSERT INTO Item (Id) VALUES (1)");
    // Only the file becomes read-only here, while the folder stays 0777, so the message names the
    // file.
    SetMode(File(), 0444);
    EXPECT_EQ(Probe({insert}), QStringLiteral("The database file \"%1\" is read-only.\n\nattempt to write a readonly "
                                              "database\nDatabase file: \"%1\"").arg(File()));
    SetMode(File(), 0666);
    // Two inserts in one probe run show that the file accepts writes again after its mode is
    // restored, with an empty stderr.
    EXPECT_EQ(Probe({insert, QStringLiteral("INSERT INTO Item (Id) VALUES (2)")}), QString());
}

TEST_F(ReadOnlySQLite, AReadOnlyFolderIsNamed) {
    // Here the file keeps 0666 and only the folder is read-only, and the message names the folder
    // instead of the file.
    SetMode(Folder(), 0555);
    EXPECT_EQ(Probe({QStringLiteral("INSERT INTO Item (Id) VALUES (1)")}),
              QStringLiteral("The folder \"%1\" of the database is read-only.\n\nattempt to write a readonly database\n"
                             "Database file: \"%2\"").arg(Folder(), File()));
}

}  // namespace
