// The administration tool's user commands, run as real processes.

#include "support/AdminTool.h"
#include "support/EngineTest.h"
#include "support/LoginCall.h"

#include "db/VhServerRoutines.h"
#include "platform/dac/DataSet.h"
#include "platform/dac/MSQuery.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <memory>

namespace {

// Runs ASql on AConnection and returns one string per row, in the order the query gives them, with
// each cell trimmed of surrounding blanks and the cells joined by '|'. A row with UserName "jdoe"
// and PerNo 77 becomes "jdoe|77". The data set is freed when the function returns.
QStringList Rows(TMSConnection& AConnection, const QString& ASql) {
    const std::unique_ptr<TCustomDADataSet> query(AConnection.CreateDataSet(nullptr));
    query->SetSQL(ASql);
    query->Open();
    QStringList rows;
    for (; !query->Eof(); query->Next()) {
        QStringList cells;
        for (int i = 0; i < query->FieldCount(); ++i) cells.append(query->Fields(i)->AsString().trimmed());
        rows.append(cells.join(u'|'));
    }
    return rows;
}

// The password as the tool reads it from standard input. The bare text below is used for logging
// in and for checking that the password never shows in the tool's output.
const QByteArray kPasswordLine = "NEWSECRET1\n";
const QString kPassword = QStringLiteral("NEWSECRET1");

// A migrated database of the engine, worked on by the tool through --connection.
class UserAdminTest : public EngineTest {
protected:
    // The routines are registered before the base set-up runs, the same order the terminal test
    // keeps before it creates its own database.
    void SetUp() override {
        RegisterVhServerRoutines();
        EngineTest::SetUp();
    }
    // Appends the fixture database's connection to every command, so each run works on the
    // database that this test checks afterwards. AInput is fed to standard input and is empty by
    // default.
    TAdminRun Run(QStringList AArgs, const QByteArray& AInput = {}) {
        AArgs << QStringLiteral("--connection") << Database().ConnectString();
        return RunAdmin(AArgs, AInput);
    }
    // Adds user jdoe with personnel number 77 and kPasswordLine on standard input. AExtra goes
    // after the personnel number, for example --expired.
    TAdminRun AddJdoe(const QStringList& AExtra = {}) {
        return Run(QStringList{QStringLiteral("add-user"), QStringLiteral("jdoe"), QStringLiteral("--perno"),
                               QStringLiteral("77")} +
                       AExtra,
                   kPasswordLine);
    }
};

TEST_P(UserAdminTest, AddedUserLogsInWithThePasswordFromStandardInput) {
    const TAdminRun run = AddJdoe();
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, QStringLiteral("User jdoe added\n"));
    // Neither output stream may contain the password that was typed.
    EXPECT_FALSE((run.Out + run.Err).contains(kPassword));
    // The user was added as "jdoe" but logs in as "JDOE", so the login matches the name in either
    // case. The row read below still holds the name as it was typed.
    const TLoginAnswer login = CallLogin(Connection(), QStringLiteral("JDOE"), kPassword);
    EXPECT_EQ(login.Result, 1) << login.ErrorMessage.toStdString();
    EXPECT_FALSE(login.PasswordExpired);
    EXPECT_EQ(Rows(Connection(), QStringLiteral("SELECT UserName, PerNo FROM Users")),
              QStringList{"jdoe|77"});
}

TEST_P(UserAdminTest, ExpiredUserMustChangeThePasswordAtTheFirstLogin) {
    // With --expired the user is added normally, but the first login reports the password as
    // expired.
    ASSERT_EQ(AddJdoe({QStringLiteral("--expired")}).ExitCode, 0);
    EXPECT_TRUE(CallLogin(Connection(), QStringLiteral("jdoe"), kPassword).PasswordExpired);
}

TEST_P(UserAdminTest, AddUserRefusals) {
    // jdoe exists before the cases run, so the first case tests a duplicate name. That case
    // differs from jdoe only in case and is still refused.
    ASSERT_EQ(AddJdoe().ExitCode, 0);
    const struct {
        QStringList args;
        QByteArray input;
        int exitCode;
        const char* error;  // the whole first line of the error output
    } cases[] = {
        {{"add-user", "JDOE", "--perno", "78"},
         kPasswordLine,
         1,
         "chargecfg-admin: User 'JDOE' already exists."},
        {{"add-user", "ann", "--perno", "78"},
         "SHORT\n",
         1,
         "chargecfg-admin: The password must be at least 8 characters long."},
        {{"add-user", "ann", "--perno", "78"},
         "ann\n",
         1,
         "chargecfg-admin: The password must be at least 8 characters long."},
        {{"add-user", "annabelle", "--perno", "78"},
         "ANNABELLE\n",
         1,
         "chargecfg-admin: The password must not be the user name."},
        {{"add-user", "ann", "--perno", "78"}, "", 1, "chargecfg-admin: No password given on standard input"},
        {{"add-user", "SIXTEENCHARACTER", "--perno", "78"},
         kPasswordLine,
         1,
         "chargecfg-admin: A user name has 1 to 15 characters, without blanks around them."},
        {{"add-user", "ann", "--perno", "12345678901"},
         kPasswordLine,
         1,
         "chargecfg-admin: A personnel number has 1 to 10 characters."},
        {{"add-user", "ann"}, kPasswordLine, 2, "chargecfg-admin: add-user needs --perno N"},
        {{"add-user", "ann", "--perno", "78", "--password", "NEWSECRET1"},
         {},
         2,
         "chargecfg-admin: Unknown option --password"},
    };
    // Refused values exit with 1 and usage errors with 2: a missing --perno and an unknown option
    // such as --password. "ann" given as its own password is caught by the length rule first.
    // "ANNABELLE" is 9 characters long, so it reaches the rule against using the user name, which
    // ignores case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const TAdminRun run = Run(c.args, c.input);
        EXPECT_EQ(run.ExitCode, c.exitCode);
        // Only the first line of the error output is compared, so any further lines of detail do
        // not matter.
        EXPECT_EQ(run.Err.section(u'\n', 0, 0), QLatin1String(c.error));
    }
    // No refused run added a row: jdoe is still the only user.
    EXPECT_EQ(Rows(Connection(), QStringLiteral("SELECT UserName FROM Users")), QStringList{"jdoe"});
}

TEST_P(UserAdminTest, SetPasswordReplacesThePasswordAndEndsALockout) {
    ASSERT_EQ(AddJdoe().ExitCode, 0);
    // After five wrong passwords the right password also gets Result 0, which is the lockout that
    // set-password must end.
    for (int attempt = 0; attempt < 5; ++attempt)
        CallLogin(Connection(), QStringLiteral("JDOE"), QStringLiteral("WRONGPASS1"));
    ASSERT_EQ(CallLogin(Connection(), QStringLiteral("JDOE"), kPassword).Result, 0);

    // The input ends in "\r\n", and the login with OTHERPASS2 below succeeds, so the carriage
    // return is not kept as part of the password.
    const TAdminRun run = Run({QStringLiteral("set-password"), QStringLiteral("JDOE")}, "OTHERPASS2\r\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, QStringLiteral("Password of JDOE changed\n"));
    // The old password no longer logs in.
    EXPECT_EQ(CallLogin(Connection(), QStringLiteral("jdoe"), kPassword).Result, 0);
    EXPECT_EQ(CallLogin(Connection(), QStringLiteral("jdoe"), QStringLiteral("OTHERPASS2")).Result, 1);

    const struct {
        const char* user;
        QByteArray input;
        const char* error;
    } refusals[] = {
        {"NOBODY", "OTHERPASS3\n", "chargecfg-admin: User 'NOBODY' does not exist."},
    };
    // Every refused call must exit with 1 and write exactly one error line, and nothing else, to
    // the error output.
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.user);
        const TAdminRun refused = Run({QStringLiteral("set-password"), QLatin1String(r.user)}, r.input);
        EXPECT_EQ(refused.ExitCode, 1);
        EXPECT_EQ(refused.Err, QLatin1String(r.error) + u'\n');
    }
}

// The login dialog sends passwords in upper case: the tool stores them so and tells
// the administrator when that changed what was typed.
TEST_P(UserAdminTest, PasswordsAreStoredAsTheLoginDialogSendsThem) {
    // This note follows the success line only when upper-casing changed what was typed.
    // "Walker2024x" is stored as "WALKER2024X".
    const QString note = QStringLiteral(
        "  the password was stored in upper case, as the login dialog sends it: passwords are not case-sensitive\n");
    const TAdminRun added = Run({"add-user", "ann", "--perno", "78"}, "Walker2024x\n");
    ASSERT_EQ(added.ExitCode, 0) << added.Err.toStdString();
    EXPECT_EQ(added.Out, "User ann added\n" + note);
    EXPECT_EQ(CallLogin(Connection(), QStringLiteral("ANN"), QStringLiteral("WALKER2024X")).Result, 1);

    const TAdminRun changed = Run({"set-password", "ANN"}, "other-pass3\n");
    ASSERT_EQ(changed.ExitCode, 0) << changed.Err.toStdString();
    EXPECT_EQ(changed.Out, "Password of ANN changed\n" + note);
    // The login compares the password as it is sent, so the upper-case form works and the
    // lower-case form that was typed is refused.
    EXPECT_EQ(CallLogin(Connection(), QStringLiteral("ann"), QStringLiteral("OTHER-PASS3")).Result, 1);
    EXPECT_EQ(CallLogin(Connection(), QStringLiteral("ann"), QStringLiteral("other-pass3")).Result, 0);
}

TEST_P(UserAdminTest, GrantKeepsOneGrantPerPlaceInUpperCase) {
    ASSERT_EQ(AddJdoe().ExitCode, 0);
    // The user is echoed as typed ("JDoe"), while suite, module, section and level are
    // upper-cased: "kxr", "run" and "ro" become "KXR", "RUN" and "RO".
    TAdminRun run = Run({"grant", "JDoe", "kxr", "chargecfg", "run", "ro"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, QStringLiteral("User JDoe has level RO at KXR/CHARGECFG/RUN\n"));
    // A second grant at the same suite, module and section replaces the level. AccessV4 keeps a
    // single row, and its PERNO is the user's 77.
    ASSERT_EQ(Run({"grant", "jdoe", "KXR", "CHARGECFG", "RUN", "FA"}).ExitCode, 0);
    EXPECT_EQ(Rows(Connection(), QStringLiteral("SELECT SUITE, MODULE, SECTION, LEVEL, PERNO FROM AccessV4")),
              QStringList{"KXR|CHARGECFG|RUN|FA|77"});
    // UAMODULES keeps both levels ever granted, FA and RO, even though only FA is still in force.
    EXPECT_EQ(Rows(Connection(), QStringLiteral("SELECT LEVEL FROM UAMODULES ORDER BY LEVEL")),
              QStringList({"FA", "RO"}));

    // Each refusal names the field that broke its length rule. "FULL1" is 5 characters against a
    // limit of 4, and the section " " is blank. The long suite text is refused by the length check
    // alone.
    const struct {
        QStringList args;
        const char* error;
    } refusals[] = {
        {{"grant", "NOBODY", "KXR", "CHARGECFG", "RUN", "FA"},
         "chargecfg-admin: User 'NOBODY' does not exist."},
        {{"grant", "JDOE", "KXR", "CHARGECFG", "RUN", "FULL1"},
         "chargecfg-admin: The level has 1 to 4 characters."},
        {{"grant", "JDOE", "KXR", "CHARGECFG", " ", "FA"},
         "chargecfg-admin: The section has 1 to 30 characters."},
        {{"grant", "JDOE", "KXR'); DROP TABLE Users; --", "CHARGECFG", "RUN", "FA"},
         "chargecfg-admin: The suite has 1 to 10 characters."},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.args.join(u' ').toStdString());
        const TAdminRun refused = Run(r.args);
        EXPECT_EQ(refused.ExitCode, 1);
        EXPECT_EQ(refused.Err, QLatin1String(r.error) + u'\n');
    }
    // None of the refused grants added a row.
    EXPECT_EQ(Rows(Connection(), QStringLiteral("SELECT COUNT(*) FROM AccessV4")), QStringList{"1"});
}

INSTANTIATE_ENGINE_TESTS(UserAdminTest);

// Reads what the process has written until it contains AText; false after the deadline.
bool WaitForOutput(QProcess& AProcess, QString& AOutput, const QString& AText) {
    // The wait is capped at 30 seconds overall. Each wait gets at least 1 ms, so that an expired
    // or zero remaining time never reaches waitForReadyRead as 0 or -1. AOutput accumulates across
    // calls, so text that arrived before a later call still counts.
    const QDeadlineTimer deadline(30000);
    while (!AOutput.contains(AText) && !deadline.hasExpired()) {
        AProcess.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        AOutput += QString::fromUtf8(AProcess.readAllStandardOutput());
    }
    return AOutput.contains(AText);
}

// At a terminal the password is asked for twice, and what is typed is not shown.
TEST(UserAdminTerminalTest, PasswordIsTypedTwiceWithoutEcho) {
    // This test is not parameterised and runs on SQLite only. It creates its own migrated database
    // instead of using the fixture's.
    RegisterVhServerRoutines();
    TestDatabase database(TestEngine::SQLite);
    database.Migrate();
    // jdoe is added through standard input first, so that set-password has an existing user to
    // change.
    ASSERT_EQ(RunAdmin({"add-user", "jdoe", "--perno", "77", "--connection", database.ConnectString()},
                      kPasswordLine)
                  .ExitCode,
              0);
    const struct {
        const char* again;
        int exitCode;
        const char* outcome;
    } cases[] = {
        {"TYPEDPASS2", 0, "Password of jdoe changed"},
        {"TYPEDPASS3", 1, "chargecfg-admin: The passwords typed do not match"},
    };
    // The first case types the same password twice and succeeds. The second types a different one
    // and exits with 1, so the password stays TYPEDPASS2 from the first case, as the final login
    // checks.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.again);
        QProcess terminal;  // script runs the tool on a pseudo-terminal of its own
        // script -q -e -c runs the command on a pseudo-terminal, and -e passes the tool's exit
        // code back. The typescript is written to /dev/null. The tool path and the connection
        // string are single-quoted inside the command.
        terminal.start(QStringLiteral("script"),
                       {QStringLiteral("-q"), QStringLiteral("-e"), QStringLiteral("-c"),
                        QStringLiteral("'%1' set-password jdoe --connection '%2'")
                            .arg(QStringLiteral(CHARGECFG_ADMIN_PATH), database.ConnectString()),
                        QStringLiteral("/dev/null")});
        QString output;
        ASSERT_TRUE(WaitForOutput(terminal, output, QStringLiteral("Password: "))) << output.toStdString();
        // Input is written only after the prompt has appeared, because writing earlier could reach
        // the terminal before the tool reads from it.
        terminal.write("TYPEDPASS2\n");
        ASSERT_TRUE(WaitForOutput(terminal, output, QStringLiteral("Password again: ")))
            << output.toStdString();
        terminal.write(QByteArray(c.again) + "\n");
        EXPECT_TRUE(WaitForOutput(terminal, output, QLatin1String(c.outcome))) << output.toStdString();
        terminal.waitForFinished(30000);
        // Collects whatever the tool wrote after the awaited outcome text and before it exited.
        output += QString::fromUtf8(terminal.readAllStandardOutput());
        EXPECT_EQ(terminal.exitCode(), c.exitCode);
        // The captured terminal output never contains the typed text, which shows that neither
        // entry was echoed.
        EXPECT_FALSE(output.contains(QStringLiteral("TYPEDPASS"))) << output.toStdString();
    }
    TMSConnection connection;
    connection.SetConnectString(database.ConnectString());
    EXPECT_EQ(CallLogin(connection, QStringLiteral("jdoe"), QStringLiteral("TYPEDPASS2")).Result, 1);
}

// A demo site set up by init-site, on either engine.
class DemoAdministratorTest : public testing::TestWithParam<TestEngine> {};

TEST_P(DemoAdministratorTest, DemoSiteHasAnAdministratorWhoMustChangeTheFirstPassword) {
    // Holds the PostgreSQL database for the whole test. It is only created for the PostgreSQL
    // parameter.
    std::unique_ptr<PgTestDatabase> pg;
    TestDir dir;
    QStringList args{QStringLiteral("init-site"), dir.file(QStringLiteral("site")), QStringLiteral("--demo")};
    // On SQLite, init-site creates the database file inside the site folder. On PostgreSQL, the
    // test passes its own database with --connection instead.
    QString connectString = QStringLiteral("Provider=SQLite;Data Source=") +
                            dir.file(QStringLiteral("site/Varnholt.Cfg/Varnholt.db"));
    if (GetParam() == TestEngine::PostgreSQL) {
        // Without a reachable PostgreSQL server, the test returns early and checks nothing.
        if (!RequirePg())
            return;
        pg = std::make_unique<PgTestDatabase>(false);
        connectString = pg->ConnectString();
        args << QStringLiteral("--connection") << connectString;
    }
    const TAdminRun run = RunAdmin(args);
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // The first password is 12 characters drawn from A-Z and 2-9, and it appears in a line of its
    // own.
    static const QRegularExpression line(QStringLiteral(
        "\n  administrator ADMIN, first password ([A-Z2-9]{12}) \\(shown only now; to be changed "
        "at the first login\\)\n"));
    const QRegularExpressionMatch shown = line.match(run.Out);
    ASSERT_TRUE(shown.hasMatch()) << run.Out.toStdString();
    const QString password = shown.captured(1);
    // The password appears exactly once in the output.
    EXPECT_EQ(run.Out.count(password), 1);

    RegisterVhServerRoutines();
    TMSConnection connection;
    connection.SetConnectString(connectString);
    // Logs in as "admin" although the user name is ADMIN. The login succeeds but reports the
    // password as expired.
    const TLoginAnswer login = CallLogin(connection, QStringLiteral("admin"), password);
    EXPECT_EQ(login.Result, 1) << login.ErrorMessage.toStdString();
    EXPECT_TRUE(login.PasswordExpired);
    // ADMIN has level FA at KXR/CHARGECFG/RUN, joined to the user through PERNO.
    EXPECT_EQ(
        Rows(connection, QStringLiteral("SELECT a.LEVEL FROM Users u JOIN AccessV4 a ON a.PERNO = u.PerNo "
                                        "WHERE u.UserName = 'ADMIN' AND a.SUITE = 'KXR' "
                                        "AND a.MODULE = 'CHARGECFG' AND a.SECTION = 'RUN'")),
        QStringList{"FA"});
    // The administrator's personnel number also has an EmpMast row with its name and agency.
    EXPECT_EQ(
        Rows(connection, QStringLiteral("SELECT e.NAME, e.PrimaryAgency FROM Users u "
                                        "JOIN EmpMast e ON e.PERNO = u.PerNo WHERE u.UserName = 'ADMIN'")),
        QStringList{"SITE ADMINISTRATOR|CHPD"});
    connection.Close();
}

INSTANTIATE_ENGINE_TESTS(DemoAdministratorTest);

}  // namespace
