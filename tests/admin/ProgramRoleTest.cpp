// A server site with two roles: what the program's role may not do, what
// check says of a role with more, and a site set up that way from the start.

#include "support/AdminTool.h"

#include "support/EngineSiteTest.h"
#include "support/LoginCall.h"
#include "support/TempDir.h"

#include "db/VhDBLib.h"
#include "platform/core/Errors.h"
#include "platform/dac/ConnectionString.h"
#include "platform/dac/MSConnection.h"

#include <QFile>

namespace {

// The last line check prints when its role check finds nothing. Tests compare the end of the
// output with it.
const QString kRolesSound = QStringLiteral("  database roles: none but the owner holds more than the program's rights\n");

// SetUp returns early without a PostgreSQL server, which leaves FDatabase null, so each test
// returns at once in that case. Otherwise it migrates a database, adds K1 through the owner,
// grants the program role its rights, and opens one connection for each of the two roles.
class ProgramRole : public testing::Test {
protected:
    void SetUp() override {
        if (!RequirePg())
            return;
        FDatabase = std::make_unique<TestDatabase>(TestEngine::PostgreSQL, TestSchema::Migrated);
        FOwner.SetConnectString(FDatabase->ConnectString());
        // K1 exists before the program connection opens, so a test can update it as the program's
        // role and have the change recorded in ChargeHistory.
        FOwner.ExecSQL(QStringLiteral("INSERT INTO FSS_AFIS (UNIQUEKEY, FSN) VALUES ('K1', '1.1')"));
        const TAdminRun grant = RunAdmin({QStringLiteral("grant-program-role"), PgProgramRole,
                                          QStringLiteral("--connection"), FDatabase->ConnectString()});
        // The grant must succeed and report the masked connection string. Every later refusal
        // depends on the role holding exactly these rights.
        ASSERT_EQ(grant.ExitCode, 0) << grant.Err.toStdString();
        ASSERT_EQ(grant.Out, QStringLiteral("Role %1 has the program's rights, and no other, in %2\n")
                                 .arg(PgProgramRole, MaskConnectionString(FDatabase->ConnectString())));
        FProgram.SetConnectString(AsPgProgramRole(FDatabase->ConnectString()));
        FOwner.Open();
        FProgram.Open();
    }

    // Check runs on the owner's connection, which comparing the schema needs.
    TAdminRun Check() const {
        return RunAdmin({QStringLiteral("check"), QStringLiteral("--connection"), FDatabase->ConnectString()});
    }

    // The server's refusal of ASql on the program's connection; empty when it was done.
    QString Refusal(const QString& ASql) {
        // Only the first line of the error's message is returned, so the exact refusal text can be
        // compared. A success returns an empty string, and exceptions other than EDatabaseError
        // pass through.
        try {
            FProgram.ExecSQL(ASql);
            return QString();
        } catch (const EDatabaseError& error) {
            return error.Message().section(u'\n', 0, 0);
        }
    }

    std::unique_ptr<TestDatabase> FDatabase;
    TMSConnection FOwner;
    TMSConnection FProgram;
};

TEST_F(ProgramRole, CannotTouchTheHistoryOrReadAPasswordHash) {
    if (!FDatabase)
        return;
    // The row count joined to the highest RowHash serves as a fingerprint of the history. It must
    // be the same after every refused statement.
    const QString historyBefore = GetSQLValue(&FOwner, QStringLiteral("SELECT COUNT(*)::TEXT || MAX(RowHash) FROM ChargeHistory"))
                                      .toString();
    struct TAttack {
        const char* Sql;
        const char* Refusal;
    };
    // Each statement is paired with the exact first line of the server's refusal. They try to
    // disable or drop the history triggers, write the history directly, read the credential tables
    // or the password function, change Users, alter the chain function, and create a table.
    const TAttack attacks[] = {
        {"ALTER TABLE ChargeHistory DISABLE TRIGGER ALL", "must be owner of table chargehistory"},
        {"ALTER TABLE FSS_AFIS DISABLE TRIGGER FSS_AFIS_HistoryOnUpdate", "must be owner of table fss_afis"},
        {"DROP TRIGGER ChargeHistory_Chain ON ChargeHistory", "must be owner of relation chargehistory"},
        {"INSERT INTO ChargeHistory (ChangedAt, UserName, ComputerName, ProgramName, TableName, Action) "
         "VALUES (now(), 'JSMITH', 'PC', 'Tool', 'FSS_AFIS', 'UPDATE')",
         "permission denied for table chargehistory"},
        {"UPDATE ChargeHistory SET UserName = 'JSMITH'", "permission denied for table chargehistory"},
        {"DELETE FROM ChargeHistory", "permission denied for table chargehistory"},
        {"TRUNCATE ChargeHistory", "permission denied for table chargehistory"},
        {"SELECT * FROM UserCredentials", "permission denied for table usercredentials"},
        {"SELECT * FROM PasswordKeys", "permission denied for table passwordkeys"},
        {"SELECT * FROM UnknownUserFailures", "permission denied for table unknownuserfailures"},
        {"SELECT fnvh_OpenPassword('1:00')", "permission denied for function fnvh_openpassword"},
        {"UPDATE Users SET PwdChangeNow = FALSE", "permission denied for table users"},
        {"ALTER FUNCTION charge_history_chain() SECURITY INVOKER", "must be owner of function charge_history_chain"},
        {"CREATE TABLE Mine (Id INTEGER)", "permission denied for schema public"},
    };
    for (const TAttack& attack : attacks)
        EXPECT_EQ(Refusal(QLatin1String(attack.Sql)), QLatin1String(attack.Refusal)) << attack.Sql;
    EXPECT_EQ(GetSQLValue(&FOwner, QStringLiteral("SELECT COUNT(*)::TEXT || MAX(RowHash) FROM ChargeHistory")).toString(),
              historyBefore);

    // A claimed user name is recorded beside the login that really wrote the change.
    EXPECT_EQ(Refusal(QStringLiteral("SELECT set_config('chargecfg.user', 'JSMITH', false)")), QString());
    EXPECT_EQ(Refusal(QStringLiteral("UPDATE FSS_AFIS SET FSN = '1.2' WHERE UNIQUEKEY = 'K1'")), QString());
    EXPECT_EQ(GetSQLValue(&FOwner, QStringLiteral("SELECT UserName || '|' || SessionLogin || '|' || ClientAddress FROM ChargeHistory "
                                            "WHERE ColumnName = 'FSN'"))
                  .toString(),
              QStringLiteral("JSMITH|%1|127.0.0.1").arg(PgProgramRole));
    // Setting a session value and updating a charge are within the program's rights, so check
    // still finds no role problem.
    const TAdminRun check = Check();
    EXPECT_EQ(check.ExitCode, 0) << check.Out.toStdString();
    EXPECT_TRUE(check.Out.endsWith(kRolesSound)) << check.Out.toStdString();
}

// Through the program's own login call, on the program's role: a locked account
// answers no to the right password too, and every guess is written down.
TEST_F(ProgramRole, GuessesWhileLockedAreRefusedAndRecorded) {
    if (!FDatabase)
        return;
    FOwner.ExecSQL(QStringLiteral("INSERT INTO Users (UserName, PerNo, UniqueKey) VALUES ('JSMITH', 'P1', 'U1')"));
    SetPasswordAsAdministrator(FOwner, QStringLiteral("JSMITH"), QStringLiteral("RIGHT-PASS-1"));
    // Five wrong guesses lock the account. The sixth try, with the right password, is refused with
    // the lock message and is recorded as a failure too, giving six failed rows.
    for (int guess = 0; guess < 5; ++guess)
        CallLogin(FProgram, QStringLiteral("JSMITH"), QStringLiteral("WRONG-PASS-%1").arg(guess));
    const TLoginAnswer right = CallLogin(FProgram, QStringLiteral("JSMITH"), QStringLiteral("RIGHT-PASS-1"));
    EXPECT_EQ(right.Result, 0);
    EXPECT_EQ(right.ErrorMessage, QStringLiteral("The account is locked after too many failed login attempts. "
                                                 "Try again in 15 minutes."));
    EXPECT_EQ(GetSQLValue(&FOwner, QStringLiteral("SELECT COUNT(*) FROM LoginHistory WHERE UserName = 'JSMITH' "
                                                  "AND NOT Success"))
                  .toInt(),
              6);
}

TEST_F(ProgramRole, CheckNamesEveryRightBeyondTheProgramsAndGrantTakesThemAway) {
    if (!FDatabase)
        return;
    // Five rights beyond the program's: a table grant, a column grant, a grant to PUBLIC, CREATE
    // on the schema, and ownership of a table. Check must name each one as a PROBLEM, in the order
    // shown, and end with exit code 1.
    FOwner.ExecSQL(QStringLiteral("GRANT INSERT ON ChargeHistory TO %1").arg(PgProgramRole));
    FOwner.ExecSQL(QStringLiteral("GRANT SELECT (EncryptedPassword) ON UserCredentials TO %1").arg(PgProgramRole));
    FOwner.ExecSQL(QStringLiteral("GRANT SELECT ON UserCredentials TO PUBLIC"));
    FOwner.ExecSQL(QStringLiteral("GRANT CREATE ON SCHEMA public TO %1").arg(PgProgramRole));
    FOwner.ExecSQL(QStringLiteral("ALTER TABLE CfgLogo OWNER TO %1").arg(PgProgramRole));
    const TAdminRun check = Check();
    EXPECT_EQ(check.ExitCode, 1);
    EXPECT_TRUE(check.Out.endsWith(QStringLiteral("  PROBLEM: role PUBLIC may SELECT usercredentials, beyond the program's rights\n"
                                                  "  PROBLEM: role %1 may create objects in the schema public\n"
                                                  "  PROBLEM: role %1 owns cfglogo\n"
                                                  "  PROBLEM: role %1 may INSERT chargehistory, beyond the program's rights\n"
                                                  "  PROBLEM: role %1 may SELECT usercredentials.encryptedpassword, beyond "
                                                  "the program's rights\n")
                                       .arg(PgProgramRole)))
        << check.Out.toStdString();

    // The owner undoes the ownership and the PUBLIC grant. The program role's extra INSERT, column
    // SELECT and schema CREATE are then taken away by running grant-program-role again, after
    // which check passes.
    FOwner.ExecSQL(QStringLiteral("ALTER TABLE CfgLogo OWNER TO CURRENT_USER"));
    FOwner.ExecSQL(QStringLiteral("REVOKE SELECT ON UserCredentials FROM PUBLIC"));
    ASSERT_EQ(RunAdmin({QStringLiteral("grant-program-role"), PgProgramRole, QStringLiteral("--connection"),
                        FDatabase->ConnectString()})
                  .ExitCode,
              0);
    const TAdminRun again = Check();
    EXPECT_EQ(again.ExitCode, 0) << again.Out.toStdString();
    EXPECT_TRUE(again.Out.endsWith(kRolesSound)) << again.Out.toStdString();
}

TEST_F(ProgramRole, TheProgramsRoleReadsTheHistoryHeadButCannotCheckTheSchema) {
    if (!FDatabase)
        return;
    const QString program = AsPgProgramRole(FDatabase->ConnectString());
    // history --head prints the RowHash of the row with the highest ChainSeq, followed by a line
    // break. The program's role may read that much.
    const TAdminRun head = RunAdmin({QStringLiteral("history"), QStringLiteral("--head"), QStringLiteral("--connection"), program});
    EXPECT_EQ(head.ExitCode, 0) << head.Err.toStdString();
    EXPECT_EQ(head.Out, GetSQLValue(&FOwner, QStringLiteral("SELECT RowHash FROM ChargeHistory ORDER BY ChainSeq DESC LIMIT 1"))
                                .toString() + u'\n');
    // check refuses with exit code 1 on a connection that is not the owner's, and names the role
    // in the message.
    const TAdminRun check = RunAdmin({QStringLiteral("check"), QStringLiteral("--connection"), program});
    EXPECT_EQ(check.ExitCode, 1);
    EXPECT_EQ(check.Err, QStringLiteral("chargecfg-admin: Comparing the schema with this version's needs the owner's "
                                        "connection; %1 is not the owner (a site file names the program's role)\n")
                             .arg(PgProgramRole));
}

TEST_F(ProgramRole, GrantRefusesTheOwnerAndARoleThatDoesNotExist) {
    if (!FDatabase)
        return;
    const QString owner = ConnectionStringValue(FDatabase->ConnectString(), QStringLiteral("User ID"));
    // The owner's own user is refused. So is a name holding a double quote and statement text,
    // which is reported word for word as a role that does not exist.
    const std::pair<QString, QString> cases[] = {
        {owner, QStringLiteral("chargecfg-admin: %1 owns the site's schema; the program needs a role of its own\n").arg(owner)},
        {QStringLiteral("nobody\"; DROP TABLE Users; --"),
         QStringLiteral("chargecfg-admin: There is no database role nobody\"; DROP TABLE Users; --: a server "
                        "administrator creates it first (CREATE ROLE ... LOGIN PASSWORD ...)\n")},
    };
    for (const auto& [role, refusal] : cases) {
        const TAdminRun run = RunAdmin({QStringLiteral("grant-program-role"), role, QStringLiteral("--connection"),
                                        FDatabase->ConnectString()});
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_EQ(run.Err, refusal);
    }
}

TEST(ProgramRoleSite, InitSiteWritesOnlyTheProgramRoleIntoTheSiteFile) {
    if (!RequirePg())
        return;
    PgTestDatabase database(false);
    TestDir dir;
    const QString folder = dir.file(QStringLiteral("site"));
    // The third argument is fed to the tool's standard input; it is the program role's password.
    const TAdminRun setUp = RunAdmin({QStringLiteral("init-site"), folder, QStringLiteral("--connection"),
                                      database.ConnectString(), QStringLiteral("--program-role"), PgProgramRole},
                                     "chargecfg\n");
    ASSERT_EQ(setUp.ExitCode, 0) << setUp.Err.toStdString();
    QFile site(folder + QStringLiteral("/Varnholt.Cfg/Varnholt.ini"));
    ASSERT_TRUE(site.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(site.readAll());
    // The connection string is the text after the first "ConnStr=", up to the end of that line.
    const QString written = text.section(QStringLiteral("ConnStr="), 1).section(u'\n', 0, 0).trimmed();
    EXPECT_EQ(ConnectionStringValue(written, QStringLiteral("User ID")), PgProgramRole) << text.toStdString();
    EXPECT_EQ(ConnectionStringValue(written, QStringLiteral("Password")), QStringLiteral("chargecfg"));
    // "User ID" appears only once in the whole file, so the owner's login is not stored beside the
    // program's.
    EXPECT_EQ(text.count(QStringLiteral("User ID")), 1) << text.toStdString();

    TMSConnection program;
    program.SetConnectString(AsPgProgramRole(database.ConnectString()));
    program.Open();
    // The program's role must be able to read ConnectLib, which a new site fills with six rows.
    // check on the owner's connection must then pass.
    EXPECT_EQ(GetSQLValue(&program, QStringLiteral("SELECT COUNT(*) FROM ConnectLib")).toInt(), 6);
    const TAdminRun check = RunAdmin({QStringLiteral("check"), QStringLiteral("--connection"), database.ConnectString()});
    EXPECT_EQ(check.ExitCode, 0) << check.Out.toStdString();
}

}  // namespace
