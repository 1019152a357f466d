/*
 * Tests the database's login routines on SQLite and PostgreSQL: login and logout, the login
 * history, password strength, password change, password checking and stored password forms.
 * TLoginCalls wraps one connection and calls each routine with the parameters the application
 * passes, after sealing each password with SealForServer. The fixture registers the server
 * routines before the base set-up and creates TLoginCalls once the database connection exists. The
 * tests run routines in sequence on one user and then assert on the answers and on rows in
 * LoginHistory, LoginSessions, UserCredentials and SHAREDINI. The last two tests open both engines
 * directly and need a PostgreSQL server.
 */
#include "db/VhLoginRoutines.h"
#include "db/VhPasswordSeal.h"
#include "db/VhServerRoutines.h"

#include "support/EngineSiteTest.h"
#include "support/EngineTest.h"
#include "support/LoginCall.h"

#include "platform/core/Errors.h"
#include "platform/dac/ConnectionString.h"
#include "platform/dac/DataSet.h"
#include "platform/dac/MSQuery.h"

#include <crypt.h>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <memory>
#include <optional>

namespace {

// One message serves for an unknown name and for a wrong password alike. It also begins the
// message of the attempt that triggers a lock.
const QString kWrongLogin = QStringLiteral("The user name or password is incorrect.");
const QString kPassword = QStringLiteral("SECRET123");
const QString kWrongPassword = QStringLiteral("WRONGPASS9");

// The strength routine's boolean result and its output message. Tests expect the message to be
// empty when the password is accepted.
struct TStrengthAnswer {
    bool Result = false;
    QString ErrorMessage;
};

// Runs the login routines the way the access module calls them.
class TLoginCalls {
public:
    // Only a reference is kept, so the connection must outlive this object.
    explicit TLoginCalls(TMSConnection& AConnection) : FConnection(AConnection) {}

    // With APrimaryLogin false, the tests expect the password to be verified without opening a
    // session.
    TLoginAnswer Login(const QString& AUserName, const QString& APassword, bool APrimaryLogin = true) {
        return CallLogin(FConnection, AUserName, APassword, APrimaryLogin);
    }

    // The routine's result is read after ExecProc. Tests expect 1 when an open session was ended
    // and 0 for a key that has already ended or is unknown.
    int Logout(const QString& AKey) {
        TMSStoredProc proc;
        proc.SetConnection(&FConnection);
        proc.SetStoredProcName(QStringLiteral("vhsp_Logout"));
        proc.ParamList().CreateParam(ftInteger, QStringLiteral("RETURN_VALUE"), ptResult);
        proc.ParamList().CreateParam(ftString, QStringLiteral("LoginSessionKey"), ptInput)->SetValue(AKey);
        proc.ExecProc();
        return proc.ParamList().ResultParam()->AsInteger();
    }

    // The routine is given a key and hands one back. Per the tests, a successful primary login
    // replaces it with a new session key, and any other call returns the given key unchanged.
    QString WriteLoginHistory(const QString& AUserName, bool ASuccess, bool APrimaryLogin,
                              const QString& AKey) {
        TMSStoredProc proc;
        proc.SetConnection(&FConnection);
        proc.SetStoredProcName(QStringLiteral("vhsp_WriteLoginHistory"));
        TParams& params = proc.ParamList();
        params.CreateParam(ftInteger, QStringLiteral("RETURN_VALUE"), ptResult);
        params.CreateParam(ftString, QStringLiteral("UserName"), ptInput)->SetValue(AUserName);
        params.CreateParam(ftBoolean, QStringLiteral("Success"), ptInput)->SetValue(ASuccess);
        params.CreateParam(ftBoolean, QStringLiteral("PrimaryLogin"), ptInput)->SetValue(APrimaryLogin);
        params.CreateParam(ftString, QStringLiteral("ModuleName"), ptInput)
            ->SetValue(QStringLiteral("chargecfg"));
        params.CreateParam(ftString, QStringLiteral("ModuleVersion"), ptInput)
            ->SetValue(QStringLiteral("4.6.11"));
        params.CreateParam(ftString, QStringLiteral("LoginSessionKey"), ptInputOutput)->SetValue(AKey);
        proc.ExecProc();
        return proc.ParamByName(QStringLiteral("LoginSessionKey"))->AsString();
    }

    TStrengthAnswer CheckPasswordStrength(const QString& AUserName, const QString& APassword) {
        TMSStoredProc proc;
        proc.SetConnection(&FConnection);
        proc.SetStoredProcName(QStringLiteral("vhsp_CheckPasswordStrength"));
        TParams& params = proc.ParamList();
        params.CreateParam(ftBoolean, QStringLiteral("RETURN_VALUE"), ptResult);
        params.CreateParam(ftString, QStringLiteral("UserName"), ptInput)->SetValue(AUserName);
        // The candidate is sealed like every other password here, so the clear text never reaches
        // the server as a parameter.
        params.CreateParam(ftString, QStringLiteral("Password"), ptInput)->SetValue(Sealed(APassword));
        params.CreateParam(ftString, QStringLiteral("ErrorMessage"), ptInputOutput);
        proc.ExecProc();
        return {params.ResultParam()->AsBoolean(),
                proc.ParamByName(QStringLiteral("ErrorMessage"))->AsString()};
    }

    // What a change of password answered: the routine's result and message.
    std::pair<int, QString> ChangePassword(const QString& AUserName, const QString& AOld, const QString& ANew) {
        // Both passwords are sealed separately, each with its own key.
        return ChangePasswordSealed(AUserName, Sealed(AOld), Sealed(ANew));
    }

    // Takes forms that are already sealed. The tests read the result as -1 for a wrong old
    // password, -2 for a locked account, 0 for a new password that breaks a rule and 1 for a
    // change made.
    std::pair<int, QString> ChangePasswordSealed(const QString& AUserName, const QString& AOld,
                                                 const QString& ANew) {
        TMSStoredProc proc;
        proc.SetConnection(&FConnection);
        proc.SetStoredProcName(QStringLiteral("vhsp_ChangePassword"));
        TParams& params = proc.ParamList();
        params.CreateParam(ftInteger, QStringLiteral("RETURN_VALUE"), ptResult);
        params.CreateParam(ftString, QStringLiteral("UserName"), ptInput)->SetValue(AUserName);
        params.CreateParam(ftString, QStringLiteral("OldPassword"), ptInput)->SetValue(AOld);
        params.CreateParam(ftString, QStringLiteral("NewPassword"), ptInput)->SetValue(ANew);
        params.CreateParam(ftString, QStringLiteral("ErrorMessage"), ptInputOutput);
        proc.ExecProc();
        return {params.ResultParam()->AsInteger(), proc.ParamByName(QStringLiteral("ErrorMessage"))->AsString()};
    }

    // Tests show that a sealed form passes a check only once, so each routine call needs a fresh
    // form.
    QString Sealed(const QString& APassword) { return SealForServer(FConnection, APassword); }

    // Opens a temporary dataset, binds every map entry by parameter name and returns the first
    // column of the first row, or a null QVariant when there is no row. The unique_ptr frees the
    // dataset on every path, exceptions included.
    QVariant Value(const QString& ASql, const QVariantMap& AParams = {}) {
        const std::unique_ptr<TCustomDADataSet> query(FConnection.CreateDataSet(nullptr));
        query->SetSQL(ASql);
        for (auto it = AParams.begin(); it != AParams.end(); ++it)
            query->ParamByName(it.key())->SetValue(it.value());
        query->Open();
        return query->IsEmpty() ? QVariant() : query->Fields(0)->Value();
    }

    bool CheckPassword(const QString& AUserName, const QString& APassword) {
        return CheckPasswordSealed(AUserName, Sealed(APassword));
    }

    // The check runs in a transaction, as the program runs it, where it may count.
    bool CheckPasswordSealed(const QString& AUserName, const QString& ASealed) {
        FConnection.StartTransaction();
        // The result is read before the commit so the verdict and any failure the check records
        // end together.
        const bool valid = Value(QStringLiteral("SELECT fnvh_CheckPassword(:UserName, :Password) AS Valid"),
                                 {{QStringLiteral("UserName"), AUserName}, {QStringLiteral("Password"), ASealed}})
                               .toBool();
        FConnection.Commit();
        return valid;
    }

    // Returns the server's stored form for a sealed password. Each call seals anew, so repeated
    // calls are valid.
    QString EncryptPassword(const QString& APassword) {
        return Value(QStringLiteral("SELECT fnvh_EncryptPassword(:Password) AS Hash"),
                     {{QStringLiteral("Password"), Sealed(APassword)}})
            .toString();
    }

    // A user as the administration tool adds one: the row, then the password
    // through the statement that the change-password operation runs.
    void AddUser(const QString& AUserName, const QString& APassword, bool AChangeNow = false,
                 std::optional<int> ADaysSinceChange = 0) {
        // The user name also serves as UniqueKey. The row must exist before SetPassword can give
        // it a password.
        FConnection.ExecSQL(
            QStringLiteral("INSERT INTO Users (UserName, PerNo, PwdChangeNow, UniqueKey) "
                           "VALUES (:UserName, '1', :ChangeNow, :UserName)"),
            {{QStringLiteral("UserName"), AUserName}, {QStringLiteral("ChangeNow"), AChangeNow}});
        SetPassword(AUserName, APassword);
        // Runs last, so the row ends with the requested age. For example, 91 stores a time 91 days
        // before now, and nullopt stores a typed null QDateTime, which the expiry test treats as
        // an unknown age.
        FConnection.ExecSQL(
            QStringLiteral("UPDATE Users SET PwdLastChanged = :Changed WHERE UserName = :UserName"),
            {{QStringLiteral("UserName"), AUserName},
             {QStringLiteral("Changed"),
              ADaysSinceChange ? QVariant(QDateTime::currentDateTime().addDays(-*ADaysSinceChange))
                               : QVariant(QMetaType(QMetaType::QDateTime))}});
    }

    // The administrator's path needs no old password. Tests show it also ends a lock.
    void SetPassword(const QString& AUserName, const QString& APassword) {
        SetPasswordAsAdministrator(FConnection, AUserName, APassword);
    }

    // Writes a stored form as another program would.
    void StoreHash(const QString& AUserName, const QString& AHash) {
        // Writes the Users column directly, but the stored-forms test shows that after AddUser
        // this column reads null and the hash sits in UserCredentials.
        FConnection.ExecSQL(
            QStringLiteral("UPDATE Users SET EncryptedPassword = :Hash WHERE UserName = :UserName"),
            {{QStringLiteral("UserName"), AUserName}, {QStringLiteral("Hash"), AHash}});
    }

    // A delete followed by an insert replaces any earlier value. The Id also serves as UniqueKey,
    // and the text is stored as given, so malformed values reach the routines unchanged.
    void SetSetting(const TLoginSetting& ASetting, const QString& AValue) {
        const QVariantMap params{{QStringLiteral("Id"), QLatin1String(ASetting.Id)},
                                 {QStringLiteral("Value"), AValue}};
        FConnection.ExecSQL(
            QStringLiteral("DELETE FROM SHAREDINI WHERE VariableGroup = 'Login' AND VariableId = :Id"),
            params);
        FConnection.ExecSQL(
            QStringLiteral("INSERT INTO SHAREDINI (VariableGroup, VariableId, VariableValue, UniqueKey) "
                           "VALUES ('Login', :Id, :Value, :Id)"),
            params);
    }

private:
    TMSConnection& FConnection;
};

// A session key has 22 characters: the first is a digit from 0 to 3, and the rest are letters,
// digits, '{' or '|'.
bool IsSessionKey(const QString& AKey) {
    static const QRegularExpression shape(QStringLiteral("^[0-3][0-9A-Za-z{|]{21}$"));
    return shape.match(AKey).hasMatch();
}

// AMinutes carries its own unit, for example "15 minutes" or "0.02 minutes".
QString LockedNowMessage(const QString& AMinutes) {
    return kWrongLogin + QStringLiteral(" The account is now locked for %1.").arg(AMinutes);
}

// The answer to every attempt while the lock lasts, with the right password as well as a wrong
// one.
QString StillLockedMessage(const QString& AMinutes) {
    return QStringLiteral("The account is locked after too many failed login attempts. Try again in %1.")
        .arg(AMinutes);
}

class LoginRoutinesTest : public EngineTest {
protected:
    // The server routines are registered before the base set-up prepares the engine's database.
    void SetUp() override {
        RegisterVhServerRoutines();
        EngineTest::SetUp();
    }
    // TLoginCalls is created only here, once Connection() is available.
    void SetUpDatabase() override { FCalls.emplace(Connection()); }
    TLoginCalls& Calls() { return *FCalls; }

private:
    // Held in std::optional because TLoginCalls keeps a reference and cannot be
    // default-constructed before the connection exists.
    std::optional<TLoginCalls> FCalls;
};

// The name is matched without regard to case, and the password exactly. A trailing blank, an empty
// password and quote-laden input are all refused.
TEST_P(LoginRoutinesTest, LoginChecksNameWithoutCaseAndPasswordExactly) {
    Calls().AddUser(QStringLiteral("JSMITH"), kPassword);
    const struct {
        const char* userName;
        const char* password;
        bool accepted;
    } cases[] = {
        {"JSMITH", "SECRET123", true},   {"jsmith", "SECRET123", true},
        {"JSmith", "SECRET123", true},   {"JSMITH", "secret123", false},
        {"JSMITH", "SECRET12", false},   {"JSMITH", "", false},
        {"NOBODY", "SECRET123", false},  {"", "", false},
        {"JSMITH ", "SECRET123", false}, {"JSMITH' OR '1'='1", "x' OR '1'='1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.userName) + " / " + c.password);
        const TLoginAnswer answer =
            Calls().Login(QString::fromUtf8(c.userName), QString::fromUtf8(c.password));
        // The routine answers 1 for acceptance and 0 for refusal.
        EXPECT_EQ(answer.Result, c.accepted ? 1 : 0);
        EXPECT_EQ(answer.ErrorMessage, c.accepted ? QString() : kWrongLogin);
        EXPECT_EQ(IsSessionKey(answer.LoginSessionKey), c.accepted) << answer.LoginSessionKey.toStdString();
        EXPECT_FALSE(answer.PasswordExpired);
    }
    // Each attempt is in the history under the stored spelling of the name.
    EXPECT_EQ(Calls()
                  .Value(QStringLiteral("SELECT COUNT(*) FROM LoginHistory WHERE UserName = 'JSMITH' "
                                        "AND Success = TRUE AND PrimaryLogin = TRUE"))
                  .toInt(),
              3);
    // Three accepted cases give three primary sessions.
    EXPECT_EQ(
        Calls().Value(QStringLiteral("SELECT COUNT(*) FROM LoginSessions WHERE UserName = 'JSMITH'")).toInt(),
        3);
    // Seven of the ten cases fail, and each failure is recorded. Seven failures stay below the
    // default lock threshold, so the later accepted cases are not blocked.
    EXPECT_EQ(
        Calls().Value(QStringLiteral("SELECT COUNT(*) FROM LoginHistory WHERE Success = FALSE")).toInt(), 7);
}

TEST_P(LoginRoutinesTest, UserNamesDifferingOnlyInCaseAreOneUser) {
    Calls().AddUser(QStringLiteral("JSMITH"), kPassword);
    // The database refuses a second user whose name differs only in case.
    EXPECT_THROW(Calls().AddUser(QStringLiteral("jsmith"), QStringLiteral("OTHERPASS1")), EDatabaseError);
    // A lookup with mixed case still finds the stored row.
    EXPECT_EQ(Calls()
                  .Value(QStringLiteral("SELECT PerNo FROM Users WHERE UserName = :UserName"),
                         {{QStringLiteral("UserName"), QStringLiteral("jSmItH")}})
                  .toString(),
              QStringLiteral("1"));
}

// Each lookup by user name searches the index made for it (the key's, or the
// sessions' own), by name: a plan through another index or none is refused.
TEST_P(LoginRoutinesTest, UserNameLookupsUseTheIndex) {
    const bool sqlite = GetParam() == TestEngine::SQLite;
    // Without this, PostgreSQL may prefer a sequential scan on tiny tables and the plan would say
    // nothing about the index.
    if (!sqlite)
        Connection().ExecSQL(QStringLiteral("SET enable_seqscan = off"));
    // The plan's first line names the table and the index it searches.
    const QRegularExpression search(
        sqlite ? QStringLiteral("^SEARCH (?<table>\\w+) USING (?:COVERING )?INDEX (?<index>\\w+) ")
               : QStringLiteral("^Index (?:Only )?Scan using (?<index>\\w+) on (?<table>\\w+) "));
    // One dataset is reused and closed before each new SQL text.
    const std::unique_ptr<TCustomDADataSet> plan(Connection().CreateDataSet(nullptr));
    QStringList used;
    for (const char* table : {"Users", "UserCredentials", "LoginSessions"}) {
        plan->Close();
        plan->SetSQL(QStringLiteral("%1 SELECT * FROM %2 WHERE UserName = :UserName")
                         .arg(sqlite ? QStringLiteral("EXPLAIN QUERY PLAN") : QStringLiteral("EXPLAIN"),
                              QLatin1String(table)));
        plan->ParamByName(QStringLiteral("UserName"))->SetValue(QStringLiteral("jsmith"));
        plan->Open();
        // SQLite's EXPLAIN QUERY PLAN puts the plan text in its fourth column, and PostgreSQL's
        // EXPLAIN gives the plan's lines in the first column.
        const QString first = plan->Fields(sqlite ? 3 : 0)->AsString();
        const QRegularExpressionMatch match = search.match(first);
        // A matched line becomes lower-case "table:index". An unmatched line is kept whole, so a
        // failure shows the actual plan.
        used << (match.hasMatch() ? (match.captured(u"table") + u':' + match.captured(u"index")).toLower()
                                  : first);
    }
    // Users and UserCredentials must use their key's index, which the engines name automatically.
    // LoginSessions must use its own loginsessions_username index.
    const QStringList expected = sqlite
                                     ? QStringList{"users:sqlite_autoindex_users_1",
                                                   "usercredentials:sqlite_autoindex_usercredentials_1",
                                                   "loginsessions:loginsessions_username"}
                                     : QStringList{"users:users_pkey", "usercredentials:usercredentials_pkey",
                                                   "loginsessions:loginsessions_username"};
    EXPECT_EQ(used, expected);
}

TEST_P(LoginRoutinesTest, SessionsAreUniqueAndLogoutEndsOnlyItsOwn) {
    Calls().AddUser(QStringLiteral("JSMITH"), kPassword);
    const QString first = Calls().Login(QStringLiteral("JSMITH"), kPassword).LoginSessionKey;
    const QString second = Calls().Login(QStringLiteral("JSMITH"), kPassword).LoginSessionKey;
    ASSERT_TRUE(IsSessionKey(first));
    ASSERT_TRUE(IsSessionKey(second));
    EXPECT_NE(first, second);
    // Only the first logout of a key ends a session. Repeating it, or passing a key that was never
    // issued, answers 0.
    EXPECT_EQ(Calls().Logout(first), 1);
    EXPECT_EQ(Calls().Logout(first), 0);
    EXPECT_EQ(Calls().Logout(QStringLiteral("no such session")), 0);
    // A session has ended once its LogoutTime is set.
    const auto ended = [&](const QString& AKey) {
        return !Calls()
                    .Value(
                        QStringLiteral("SELECT LogoutTime FROM LoginSessions WHERE LoginSessionKey = :Key"),
                        {{QStringLiteral("Key"), AKey}})
                    .isNull();
    };
    EXPECT_TRUE(ended(first));
    EXPECT_FALSE(ended(second));
}

TEST_P(LoginRoutinesTest, NonPrimaryLoginVerifiesWithoutASession) {
    Calls().AddUser(QStringLiteral("JSMITH"), kPassword);
    // A lower-case name is used to show that the history records the stored spelling.
    const TLoginAnswer answer = Calls().Login(QStringLiteral("jsmith"), kPassword, false);
    EXPECT_EQ(answer.Result, 1);
    EXPECT_EQ(answer.LoginSessionKey, QString());
    EXPECT_EQ(Calls().Value(QStringLiteral("SELECT COUNT(*) FROM LoginSessions")).toInt(), 0);
    EXPECT_EQ(Calls()
                  .Value(QStringLiteral("SELECT COUNT(*) FROM LoginHistory WHERE UserName = 'JSMITH' "
                                        "AND Success = TRUE AND PrimaryLogin = FALSE"))
                  .toInt(),
              1);
}

TEST_P(LoginRoutinesTest, WriteLoginHistoryOpensASessionOnlyForAPrimarySuccess) {
    Calls().AddUser(QStringLiteral("JSMITH"), kPassword);
    const struct {
        bool success;
        bool primary;
        bool opensSession;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "success " << c.success << ", primary " << c.primary);
        const int sessionsBefore =
            Calls().Value(QStringLiteral("SELECT COUNT(*) FROM LoginSessions")).toInt();
        const QString key = Calls().WriteLoginHistory(QStringLiteral("jsmith"), c.success, c.primary,
                                                      QStringLiteral("GIVENKEY"));
        EXPECT_EQ(IsSessionKey(key), c.opensSession) << key.toStdString();
        // Where no session opens, the given key comes back unchanged.
        EXPECT_EQ(key == QStringLiteral("GIVENKEY"), !c.opensSession);
        EXPECT_EQ(Calls().Value(QStringLiteral("SELECT COUNT(*) FROM LoginSessions")).toInt(),
                  sessionsBefore + (c.opensSession ? 1 : 0));
    }
    // One history row is written per call, whatever the outcome.
    EXPECT_EQ(
        Calls().Value(QStringLiteral("SELECT COUNT(*) FROM LoginHistory WHERE UserName = 'JSMITH'")).toInt(),
        4);
    // Only the single primary success links its history row to a session.
    EXPECT_EQ(Calls()
                  .Value(QStringLiteral("SELECT COUNT(*) FROM LoginHistory h JOIN LoginSessions s "
                                        "ON s.LoginSessionKey = h.LoginSessionKey"))
                  .toInt(),
              1);
}

TEST_P(LoginRoutinesTest, FiveWrongPasswordsInARowLockTheAccount) {
    Calls().AddUser(QStringLiteral("JSMITH"), kPassword);
    for (int attempt = 1; attempt <= 4; ++attempt)
        EXPECT_EQ(Calls().Login(QStringLiteral("JSMITH"), kWrongPassword).ErrorMessage, kWrongLogin)
            << attempt;
    // The fifth failure uses a lower-case name, yet it counts for the same account and locks it
    // for the default 15 minutes.
    EXPECT_EQ(Calls().Login(QStringLiteral("jsmith"), kWrongPassword).ErrorMessage,
              LockedNowMessage(QStringLiteral("15 minutes")));
    const TLoginAnswer locked = Calls().Login(QStringLiteral("JSMITH"), kPassword);
    EXPECT_EQ(locked.Result, 0);
    EXPECT_EQ(locked.ErrorMessage, StillLockedMessage(QStringLiteral("15 minutes")));
    EXPECT_EQ(locked.LoginSessionKey, QString());
    // Five wrong logins plus the refused correct one make six failures.
    EXPECT_EQ(
        Calls().Value(QStringLiteral("SELECT COUNT(*) FROM LoginHistory WHERE Success = FALSE")).toInt(), 6);
    // A new password set by the administrator ends the lock.
    Calls().SetPassword(QStringLiteral("JSMITH"), QStringLiteral("NEWSECRET1"));
    EXPECT_EQ(Calls().Login(QStringLiteral("JSMITH"), QStringLiteral("NEWSECRET1")).Result, 1);
}

// Four wrong passwords followed by the right one clear the count, so the second round of four does
// not lock either.
TEST_P(LoginRoutinesTest, OnlyFailuresInARowCount) {
    Calls().AddUser(QStringLiteral("JSMITH"), kPassword);
    for (int round = 0; round < 2; ++round) {
        for (int attempt = 1; attempt <= 4; ++attempt)
            EXPECT_EQ(Calls().Login(QStringLiteral("JSMITH"), kWrongPassword).ErrorMessage, kWrongLogin);
        EXPECT_EQ(Calls().Login(QStringLiteral("JSMITH"), kPassword).Result, 1) << round;
    }
}

TEST_P(LoginRoutinesTest, LockoutFollowsItsSettingsAndEnds) {
    Calls().AddUser(QStringLiteral("JSMITH"), kPassword);
    Calls().SetSetting(LockoutAttemptsSetting, QStringLiteral("2"));
    // 0.02 minutes is 1.2 seconds.
    Calls().SetSetting(LockoutMinutesSetting, QStringLiteral("0.02"));
    EXPECT_EQ(Calls().Login(QStringLiteral("JSMITH"), kWrongPassword).ErrorMessage, kWrongLogin);
    // With the threshold at 2, the second failure locks. The lock message repeats the setting's
    // text as it was given.
    EXPECT_EQ(Calls().Login(QStringLiteral("JSMITH"), kWrongPassword).ErrorMessage,
              LockedNowMessage(QStringLiteral("0.02 minutes")));
    // The remaining time is rounded up to a whole minute, and the unit is singular for one.
    EXPECT_EQ(Calls().Login(QStringLiteral("JSMITH"), kPassword).ErrorMessage,
              StillLockedMessage(QStringLiteral("1 minute")));
    TLoginAnswer answer;
    // Polls every 100 ms, for at most 30 seconds, until the short lock has passed.
    const QDeadlineTimer deadline(30000);
    do {
        QThread::msleep(100);
        answer = Calls().Login(QStringLiteral("JSMITH"), kPassword);
    } while (answer.Result == 0 && !deadline.hasExpired());
    EXPECT_EQ(answer.Result, 1) << answer.ErrorMessage.toStdString();
    // No lockout at all with 0 attempts.
    Calls().SetSetting(LockoutAttemptsSetting, QStringLiteral("0"));
    for (int attempt = 1; attempt <= 6; ++attempt)
        EXPECT_EQ(Calls().Login(QStringLiteral("JSMITH"), kWrongPassword).ErrorMessage, kWrongLogin);
    EXPECT_EQ(Calls().Login(QStringLiteral("JSMITH"), kPassword).Result, 1);
}

// A setting that is no plain decimal number (a sign, an exponent, "inf") takes
// its default on both engines, and one above 1,000,000 counts as 1,000,000:
// no count of attempts reaches it, and no time or length overflows with it.
const char* const kHugeSetting = "99999999999";
// One more than the largest signed 64-bit integer.
const char* const kBeyond64Bits = "9223372036854775808";

TEST_P(LoginRoutinesTest, LockoutAttemptsOfAnyTextLockAtTheDefaultOrPracticallyNever) {
    const struct {
        const char* attempts;
        // In each row, locksAt is the attempt that triggers the lock.
        int locksAt;  // 0: not within six wrong passwords
    } cases[] = {
        {"3", 3},   {"2.9", 2},       {"", 5},           {"five", 5},     {"-1", 5},
        {"+3", 5},  {"1e1", 5},       {"inf", 5},        {"nan", 5},      {kHugeSetting, 0},
        {kBeyond64Bits, 0},           {"1000000", 0},
    };
    // A fresh user for each case keeps failures from one case from counting in the next.
    int user = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attempts);
        const QString name = QStringLiteral("ATTEMPTS%1").arg(++user);
        Calls().AddUser(name, kPassword);
        Calls().SetSetting(LockoutAttemptsSetting, QLatin1String(c.attempts));
        QStringList told, expected;
        for (int attempt = 1; attempt <= 6; ++attempt) {
            told << Calls().Login(name, kWrongPassword).ErrorMessage;
            // Attempts before the threshold, and every attempt when there is no threshold, get the
            // plain message. The threshold attempt gets the lock message, and later attempts get
            // the still-locked message.
            expected << (attempt < c.locksAt || c.locksAt == 0 ? kWrongLogin
                         : attempt == c.locksAt              ? LockedNowMessage(QStringLiteral("15 minutes"))
                                                             : StillLockedMessage(QStringLiteral("15 minutes")));
        }
        EXPECT_EQ(told, expected);
    }
}

TEST_P(LoginRoutinesTest, LockoutMinutesOfAnyTextLockForTheDefaultOrTheCeiling) {
    // A threshold of 1 makes the first wrong password lock, so each case needs only two logins.
    Calls().SetSetting(LockoutAttemptsSetting, QStringLiteral("1"));
    const struct {
        const char* minutes;
        const char* lockedFor;
        const char* tryAgainIn;
    } cases[] = {
        {"", "15 minutes", "15 minutes"},
        {"-1", "15 minutes", "15 minutes"},
        {"1e2", "15 minutes", "15 minutes"},
        {"inf", "15 minutes", "15 minutes"},
        {"123456.5", "123456.5 minutes", "123457 minutes"},
        {"1000000", "1000000 minutes", "1000000 minutes"},
        {kHugeSetting, "1000000 minutes", "1000000 minutes"},
        {kBeyond64Bits, "1000000 minutes", "1000000 minutes"},
    };
    int user = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minutes);
        const QString name = QStringLiteral("MINUTES%1").arg(++user);
        Calls().AddUser(name, kPassword);
        Calls().SetSetting(LockoutMinutesSetting, QLatin1String(c.minutes));
        // Each case uses a new user, so it starts unlocked even though the threshold stays at 1.
        EXPECT_EQ(Calls().Login(name, kWrongPassword).ErrorMessage, LockedNowMessage(QLatin1String(c.lockedFor)));
        EXPECT_EQ(Calls().Login(name, kPassword).ErrorMessage, StillLockedMessage(QLatin1String(c.tryAgainIn)));
    }
}

// Login succeeds in every case; expiry only sets PasswordExpired.
TEST_P(LoginRoutinesTest, PasswordExpiresByFlagOrAge) {
    const struct {
        const char* userName;
        bool changeNow;
        std::optional<int> daysSinceChange;
        const char* maxAgeDays;
        bool expired;
    } cases[] = {
        {"FLAGGED", true, 0, "90", true},
        {"FRESH", false, 0, "90", false},
        {"OLD", false, 91, "90", true},
        {"NEARLYOLD", false, 89, "90", false},
        {"UNKNOWNAGE", false, std::nullopt, "90", true},
        {"NOLIMIT", false, 400, "0", false},
        {"BADSETTING", false, 91, "ninety", true},
        {"SIGNED", false, 91, "+365", true},
        {"EXPONENT", false, 91, "1e9", true},
        {"INFINITE", false, 91, "inf", true},
        {"HUGE", false, 400, kHugeSetting, false},
        {"BEYOND64BITS", false, 400, kBeyond64Bits, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.userName);
        // The limit is set before the user is added and is read at login.
        Calls().SetSetting(PasswordMaxAgeDaysSetting, QLatin1String(c.maxAgeDays));
        Calls().AddUser(QLatin1String(c.userName), kPassword, c.changeNow, c.daysSinceChange);
        const TLoginAnswer answer = Calls().Login(QLatin1String(c.userName), kPassword);
        EXPECT_EQ(answer.Result, 1);
        EXPECT_EQ(answer.PasswordExpired, c.expired);
    }
}

TEST_P(LoginRoutinesTest, PasswordStrengthRules) {
    // In these cases the default limits run from 8 to 15 characters. Both "SHORT12" and the empty
    // password fail the minimum.
    Calls().AddUser(QStringLiteral("JOHNSMITH1"), kPassword);
    const struct {
        const char* userName;
        const char* password;
        const char* message;  // empty: accepted
    } cases[] = {
        {"JOHNSMITH1", "", "The password must be at least 8 characters long."},
        {"JOHNSMITH1", "SHORT12", "The password must be at least 8 characters long."},
        {"JOHNSMITH1", "ABCDEFGHIJKLMNOP", "The password must be at most 15 characters long."},
        {"JOHNSMITH1", "johnsmith1", "The password must not be the user name."},
        // The current password is refused by the change, which proves the old one first.
        {"johnsmith1", "SECRET123", ""},
        {"JOHNSMITH1", "secret123", ""},
        {"JOHNSMITH1", "NEWSECRET1", ""},
        {"JOHNSMITH1", "ABCDEFGHIJKLMNO", ""},
        {"NOBODY", "NEWSECRET1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.userName) + " / " + c.password);
        const TStrengthAnswer answer =
            Calls().CheckPasswordStrength(QLatin1String(c.userName), QLatin1String(c.password));
        EXPECT_EQ(answer.ErrorMessage, QLatin1String(c.message));
        // The routine's result is true exactly when the message is empty.
        EXPECT_EQ(answer.Result, *c.message == '\0');
    }
    const struct {
        const char* minLength;
        // Every case here uses "NEWSECRET1", which is 10 characters long.
        const char* message;  // for a password of 10 characters; empty: accepted
    } minLengths[] = {
        {"12", "The password must be at least 12 characters long."},
        {"", ""},
        {"-12", ""},
        {"2e1", ""},
        {"inf", ""},
        {kHugeSetting, "The password must be at least 1000000 characters long."},
        {kBeyond64Bits, "The password must be at least 1000000 characters long."},
    };
    for (const auto& c : minLengths) {
        SCOPED_TRACE(c.minLength);
        Calls().SetSetting(PasswordMinLengthSetting, QLatin1String(c.minLength));
        EXPECT_EQ(Calls()
                      .CheckPasswordStrength(QStringLiteral("JOHNSMITH1"), QStringLiteral("NEWSECRET1"))
                      .ErrorMessage,
                  QLatin1String(c.message));
    }
}

TEST_P(LoginRoutinesTest, CheckPasswordAnswersForTheStoredForm) {
    Calls().AddUser(QStringLiteral("JSMITH"), kPassword);
    Calls().AddUser(QStringLiteral("NOPASSWORD"), kPassword);
    // Removing the credentials row leaves a user without a stored password.
    Connection().ExecSQL(QStringLiteral("DELETE FROM UserCredentials WHERE UserName = 'NOPASSWORD'"));
    const struct {
        const char* userName;
        const char* password;
        bool valid;
    } cases[] = {
        {"JSMITH", "SECRET123", true}, {"jsmith", "SECRET123", true},  {"JSMITH", "SECRET1234", false},
        {"JSMITH", "", false},         {"NOBODY", "SECRET123", false}, {"NOPASSWORD", "SECRET123", false},
    };
    // An unknown user and one without credentials both answer false, like a wrong password.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.userName) + " / " + c.password);
        EXPECT_EQ(Calls().CheckPassword(QLatin1String(c.userName), QLatin1String(c.password)), c.valid);
    }
    // Login gives the same answer for a missing credential as for a wrong password.
    EXPECT_EQ(Calls().Login(QStringLiteral("NOPASSWORD"), kPassword).ErrorMessage, kWrongLogin);
}

TEST_P(LoginRoutinesTest, StoredFormsAreSaltedBcryptKeptApartFromUsers) {
    const QString first = Calls().EncryptPassword(kPassword);
    const QString second = Calls().EncryptPassword(kPassword);
    // bcrypt's "$2a$" kind at cost 10 is followed by 53 characters of salt and hash from its
    // 64-character alphabet.
    static const QRegularExpression bcrypt(QStringLiteral("^\\$2a\\$10\\$[./A-Za-z0-9]{53}$"));
    EXPECT_TRUE(bcrypt.match(first).hasMatch()) << first.toStdString();
    // Two encryptions of one password differ, so each stored form carries its own salt.
    EXPECT_NE(first, second);
    // A null password gives a null stored form.
    EXPECT_TRUE(Calls().Value(QStringLiteral("SELECT fnvh_EncryptPassword(NULL)")).isNull());
    Calls().AddUser(QStringLiteral("JSMITH"), kPassword);
    // After AddUser the Users column is empty, and the hash lives only in UserCredentials.
    EXPECT_TRUE(Calls().Value(QStringLiteral("SELECT EncryptedPassword FROM Users")).isNull());
    EXPECT_TRUE(
        bcrypt
            .match(Calls().Value(QStringLiteral("SELECT EncryptedPassword FROM UserCredentials")).toString())
            .hasMatch());
}

TEST_P(LoginRoutinesTest, ForeignAndBrokenStoredFormsNeverMatch) {
    Calls().AddUser(QStringLiteral("JSMITH"), kPassword);
    // Two salt characters would make crypt() use DES; the routines refuse such forms.
    char des[CRYPT_OUTPUT_SIZE];
    crypt_data area{};
    // The result is copied into a buffer of its own before the QString is built from it.
    qstrncpy(des, crypt_rn("SECRET123", "ab", &area, sizeof area), sizeof des);
    for (const QString& stored :
         {QString::fromLatin1(des), QStringLiteral("SECRET123"), QStringLiteral("$2a$10$short")}) {
        SCOPED_TRACE(stored.toStdString());
        Calls().StoreHash(QStringLiteral("JSMITH"), stored);
        EXPECT_FALSE(Calls().CheckPassword(QStringLiteral("JSMITH"), kPassword));
        EXPECT_EQ(Calls().Login(QStringLiteral("JSMITH"), kPassword).Result, 0);
    }
}

// The stored forms of bcrypt's "$2a$" and "$2b$" kinds, made outside the program.
QString ForeignHash(const char* APrefix, const char* APassword) {
    // Cost 4 keeps generation fast. With no random bytes passed, crypt_gensalt_rn draws its own.
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    crypt_data area{};
    crypt_gensalt_rn(APrefix, 4, nullptr, 0, salt, sizeof salt);
    return QString::fromLatin1(crypt_rn(APassword, salt, &area, sizeof area));
}

TEST_P(LoginRoutinesTest, BcryptFormsOfOtherProgramsAreAccepted) {
    Calls().AddUser(QStringLiteral("JSMITH"), QStringLiteral("UNUSED123"));
    // "$2y$" is tried along with the two kinds named in the comment above ForeignHash.
    for (const char* prefix : {"$2a$", "$2b$", "$2y$"}) {
        SCOPED_TRACE(prefix);
        const QString hash = ForeignHash(prefix, "SECRET123");
        // Guards against the library producing another kind than the prefix asked for.
        ASSERT_TRUE(hash.startsWith(QLatin1String(prefix))) << hash.toStdString();
        Calls().StoreHash(QStringLiteral("JSMITH"), hash);
        EXPECT_TRUE(Calls().CheckPassword(QStringLiteral("JSMITH"), kPassword));
        EXPECT_FALSE(Calls().CheckPassword(QStringLiteral("JSMITH"), kWrongPassword));
        EXPECT_EQ(Calls().Login(QStringLiteral("JSMITH"), kPassword).Result, 1);
    }
}

// Every text the login routines leave behind: the tables' rows and, for
// SQLite, the database files themselves.
QByteArray EverythingStored(TestEngine AEngine, TMSConnection& AConnection, const QString& AConnectString) {
    // Every field of every row is converted to text and joined, so a search covers all columns.
    QByteArray all;
    for (const char* table : {"Users", "UserCredentials", "LoginSessions", "LoginHistory", "SHAREDINI"}) {
        const std::unique_ptr<TCustomDADataSet> rows(AConnection.CreateDataSet(nullptr));
        rows->SetSQL(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table)));
        rows->Open();
        for (; !rows->Eof(); rows->Next())
            for (int i = 0; i < rows->FieldCount(); ++i) all += rows->Fields(i)->AsString().toUtf8() + '\n';
    }
    if (AEngine == TestEngine::SQLite) {
        // For SQLite, the database file is named in the connection string's Data Source.
        const QString file = ConnectionStringValue(AConnectString, QStringLiteral("Data Source"));
        // The write-ahead log may hold recent pages not yet merged into the main file. A file that
        // cannot be opened is skipped.
        for (const char* suffix : {"", "-wal"}) {
            QFile f(file + QLatin1String(suffix));
            if (f.open(QIODevice::ReadOnly))
                all += f.readAll();
        }
    }
    return all;
}

TEST_P(LoginRoutinesTest, NoPasswordIsStoredInTheClear) {
    // Each password goes through a different routine: a wrong login, a right login, a strength
    // check and a check.
    Calls().AddUser(QStringLiteral("JSMITH"), kPassword);
    Calls().Login(QStringLiteral("JSMITH"), kWrongPassword);
    Calls().Login(QStringLiteral("JSMITH"), kPassword);
    Calls().CheckPasswordStrength(QStringLiteral("JSMITH"), QStringLiteral("CANDIDATE77"));
    Calls().CheckPassword(QStringLiteral("JSMITH"), QStringLiteral("GUESSED555"));
    const QByteArray stored = EverythingStored(GetParam(), Connection(), Database().ConnectString());
    // Finding the user name shows the dump is not empty, so the absence of the passwords below
    // means something.
    ASSERT_TRUE(stored.contains("JSMITH"));
    for (const char* password : {"SECRET123", "WRONGPASS9", "CANDIDATE77", "GUESSED555"})
        EXPECT_FALSE(stored.contains(password)) << password;
}

// Locks JSMITH with five wrong logins; returns how many history rows there are then.
int LockByLogins(TLoginCalls& ACalls, const QString& AUserName) {
    // The threshold here is the default of 5, so the fifth wrong login locks.
    for (int attempt = 1; attempt <= 5; ++attempt) ACalls.Login(AUserName, kWrongPassword);
    return ACalls.Value(QStringLiteral("SELECT COUNT(*) FROM LoginHistory")).toInt();
}

TEST_P(LoginRoutinesTest, WhileLockedNoRoutineLooksAtThePassword) {
    Calls().AddUser(QStringLiteral("JSMITH"), kPassword);
    const int history = LockByLogins(Calls(), QStringLiteral("JSMITH"));
    const QString locked = StillLockedMessage(QStringLiteral("15 minutes"));
    // While the account is locked, the right password is refused as well.
    EXPECT_FALSE(Calls().CheckPassword(QStringLiteral("JSMITH"), kPassword));
    EXPECT_FALSE(Calls().CheckPassword(QStringLiteral("jsmith"), kWrongPassword));
    // The change answers -2 with the still-locked message before it looks at the old password.
    EXPECT_EQ(Calls().ChangePassword(QStringLiteral("JSMITH"), kPassword, QStringLiteral("NEWSECRET1")),
              std::make_pair(-2, locked));
    // The strength check knows nothing of the current password, so it tells nothing about it.
    EXPECT_EQ(Calls().CheckPasswordStrength(QStringLiteral("JSMITH"), kPassword).ErrorMessage, QString());
    EXPECT_EQ(Calls().Login(QStringLiteral("JSMITH"), kPassword).ErrorMessage, locked);
    // Each attempt is in the history as a failure; the lock is neither lengthened nor lifted.
    EXPECT_EQ(Calls().Value(QStringLiteral("SELECT COUNT(*) FROM LoginHistory")).toInt(), history + 4);
    EXPECT_EQ(Calls().Value(QStringLiteral("SELECT COUNT(*) FROM LoginHistory WHERE Success = TRUE")).toInt(), 0);
    // FailedAttempts reads 0 while the lock lasts, so these refused attempts did not add to it.
    EXPECT_EQ(Calls().Value(QStringLiteral("SELECT FailedAttempts FROM UserCredentials")).toInt(), 0);
}

TEST_P(LoginRoutinesTest, AWrongGuessThroughCheckPasswordCountsAndIsRecorded) {
    Calls().AddUser(QStringLiteral("JSMITH"), kPassword);
    for (int attempt = 1; attempt <= 4; ++attempt)
        EXPECT_FALSE(Calls().CheckPassword(QStringLiteral("JSMITH"), kWrongPassword)) << attempt;
    // Failed checks are recorded as non-primary, with no session key.
    EXPECT_EQ(Calls()
                  .Value(QStringLiteral("SELECT COUNT(*) FROM LoginHistory WHERE UserName = 'JSMITH' "
                                        "AND Success = FALSE AND PrimaryLogin = FALSE AND LoginSessionKey IS NULL"))
                  .toInt(),
              4);
    // The fifth wrong guess, through the login, locks: the four before it counted.
    EXPECT_EQ(Calls().Login(QStringLiteral("JSMITH"), kWrongPassword).ErrorMessage,
              LockedNowMessage(QStringLiteral("15 minutes")));
    // A right answer clears the count as a login does.
    Calls().SetPassword(QStringLiteral("JSMITH"), kPassword);
    // After the administrator's reset, four wrong checks and then a right one should leave the
    // count at zero. The next wrong login therefore gets only the plain message.
    for (int attempt = 1; attempt <= 4; ++attempt) Calls().CheckPassword(QStringLiteral("JSMITH"), kWrongPassword);
    EXPECT_TRUE(Calls().CheckPassword(QStringLiteral("JSMITH"), kPassword));
    EXPECT_EQ(Calls().Login(QStringLiteral("JSMITH"), kWrongPassword).ErrorMessage, kWrongLogin);
}

TEST_P(LoginRoutinesTest, UnknownNamesAnswerAsKnownOnesAndLockAlike) {
    Calls().AddUser(QStringLiteral("JSMITH"), kPassword);
    Calls().AddUser(QStringLiteral("NOPASSWORD"), kPassword);
    Connection().ExecSQL(QStringLiteral("DELETE FROM UserCredentials WHERE UserName = 'NOPASSWORD'"));
    // Per name, six wrong logins and then a change attempt, seven answers in all.
    QStringList answers[3];
    const QString names[] = {QStringLiteral("JSMITH"), QStringLiteral("NOBODY"), QStringLiteral("NOPASSWORD")};
    for (int n = 0; n < 3; ++n) {
        for (int attempt = 1; attempt <= 6; ++attempt) answers[n] << Calls().Login(names[n], kWrongPassword).ErrorMessage;
        answers[n] << Calls().ChangePassword(names[n], kPassword, QStringLiteral("NEWSECRET1")).second;
    }
    // A known user, an unknown name and a user without credentials must give identical sequences,
    // locking at the fifth failure.
    const QStringList expected{kWrongLogin, kWrongLogin, kWrongLogin, kWrongLogin,
                               LockedNowMessage(QStringLiteral("15 minutes")),
                               StillLockedMessage(QStringLiteral("15 minutes")),
                               StillLockedMessage(QStringLiteral("15 minutes"))};
    EXPECT_EQ(answers[0], expected);
    EXPECT_EQ(answers[1], expected);
    EXPECT_EQ(answers[2], expected);
    // Another letter case is the same unknown name.
    EXPECT_EQ(Calls().Login(QStringLiteral("nobody"), kWrongPassword).ErrorMessage,
              StillLockedMessage(QStringLiteral("15 minutes")));
    // Six logins, the change attempt and the lower-case login make eight rows under the upper-case
    // spelling.
    EXPECT_EQ(Calls().Value(QStringLiteral("SELECT COUNT(*) FROM LoginHistory WHERE UserName = 'NOBODY'")).toInt(), 8);
}

TEST_P(LoginRoutinesTest, ChangingAPasswordProvesTheOldOne) {
    // The user starts with the change-now flag set and a password 200 days old.
    Calls().AddUser(QStringLiteral("JSMITH"), kPassword, true, 200);
    const struct {
        const char* oldPassword;
        const char* newPassword;
        int result;
        const char* message;
    } cases[] = {
        {"WRONGPASS9", "NEWSECRET1", -1, "The user name or password is incorrect."},
        {"SECRET123", "SECRET123", 0, "The new password must not be the current password."},
        {"SECRET123", "SHORT", 0, "The password must be at least 8 characters long."},
        {"SECRET123", "jsmith", 0, "The password must be at least 8 characters long."},
        {"SECRET123", "x' OR '1'='1", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.oldPassword) + " -> " + c.newPassword);
        const auto [result, message] = Calls().ChangePassword(QStringLiteral("jsmith"), QLatin1String(c.oldPassword),
                                                              QLatin1String(c.newPassword));
        EXPECT_EQ(message, QLatin1String(c.message));
        // An empty message means the change succeeded with result 1.
        EXPECT_EQ(result, *c.message ? c.result : 1);
    }
    const TLoginAnswer answer = Calls().Login(QStringLiteral("JSMITH"), QStringLiteral("x' OR '1'='1"));
    EXPECT_EQ(answer.Result, 1);
    // A successful change clears both the flag and the age, so the password is not expired.
    EXPECT_FALSE(answer.PasswordExpired);
    // The old password no longer logs in.
    EXPECT_EQ(Calls().Login(QStringLiteral("JSMITH"), kPassword).Result, 0);
    // Only the wrong old password was recorded, as a non-primary failure.
    EXPECT_EQ(Calls()
                  .Value(QStringLiteral("SELECT COUNT(*) FROM LoginHistory WHERE Success = FALSE "
                                        "AND PrimaryLogin = FALSE"))
                  .toInt(),
              1);
}

TEST_P(LoginRoutinesTest, ASealedFormServesOnceAndOnlyWithItsKey) {
    Calls().AddUser(QStringLiteral("JSMITH"), kPassword);
    // Lockout is off, so the deliberate failures below cannot lock the account and spoil the final
    // check.
    Calls().SetSetting(LockoutAttemptsSetting, QStringLiteral("0"));
    const QString sealed = Calls().Sealed(kPassword);
    EXPECT_TRUE(Calls().CheckPasswordSealed(QStringLiteral("JSMITH"), sealed));
    // Replayed: its key is gone.
    EXPECT_FALSE(Calls().CheckPasswordSealed(QStringLiteral("JSMITH"), sealed));
    // A key id nobody handed out, a form sealed with another key, the plain password, a broken form.
    const TPasswordKey madeUp{QStringLiteral("0123456789abcdefghijkl"), QByteArray(32, 'k')};
    // A real key is issued here but paired with the wrong secret below.
    QString otherKey = Calls().Sealed(QStringLiteral("NOTTHISONE1"));
    const QString wrongSecret = SealPassword(kPassword, {SealedKeyId(otherKey), QByteArray(32, 'x')});
    for (const QString& form : {SealPassword(kPassword, madeUp), wrongSecret, kPassword, sealed.left(40),
                                QString(sealed).replace(0, 1, u'9')}) {
        SCOPED_TRACE(form.left(30).toStdString());
        EXPECT_FALSE(Calls().CheckPasswordSealed(QStringLiteral("JSMITH"), form));
    }
    // Every key that was handed out has been used up, including the one behind the wrong secret,
    // so a failed opening spends its key too.
    EXPECT_EQ(Calls().Value(QStringLiteral("SELECT COUNT(*) FROM PasswordKeys")).toInt(), 0);
    // A form that does not open stores nothing.
    EXPECT_ANY_THROW(Connection().ExecSQL(QStringLiteral("UPDATE Users SET EncryptedPassword = "
                                                         "fnvh_EncryptPassword(:Password)"),
                                          {{QStringLiteral("Password"), sealed}}));
    // The password stored earlier still verifies.
    EXPECT_TRUE(Calls().CheckPassword(QStringLiteral("JSMITH"), kPassword));
}

TEST(PasswordSealTest, OpensWithItsSecretToTheSameTextAndIsOfOneLength) {
    const TPasswordKey key{QStringLiteral("0123456789abcdefghijkl"), QByteArray(32, 's')};
    for (const QString& password : {QString(), QStringLiteral("SECRET123"), QStringLiteral("ÄÖÜ€😀'\";--"),
                                    QString(63, u'x')}) {
        const QString sealed = SealPassword(password, key);
        // The length does not depend on the password: a 22-character key id, one separator, and
        // two characters for each byte of PasswordSealSize.
        EXPECT_EQ(sealed.size(), 22 + 1 + 2 * PasswordSealSize);
        EXPECT_EQ(SealedKeyId(sealed), key.Id);
        // The clear text must not appear in the sealed form.
        EXPECT_FALSE(sealed.contains(password.isEmpty() ? QStringLiteral("#") : password));
        EXPECT_EQ(OpenSealedPassword(sealed, key.Secret), std::optional<QString>(password));
    }
    // Text beyond SealedPasswordMaxLength is cut off, so 300 characters come back as that many.
    EXPECT_EQ(OpenSealedPassword(SealPassword(QString(300, u'y'), key), key.Secret),
              std::optional<QString>(QString(SealedPasswordMaxLength, u'y')));
    // A different secret does not open the form.
    EXPECT_EQ(OpenSealedPassword(SealPassword(QStringLiteral("SECRET123"), key), QByteArray(32, 't')), std::nullopt);
}

INSTANTIATE_ENGINE_TESTS(LoginRoutinesTest);

// A hash made by one engine verifies on the other.
TEST(LoginRoutinesBothEnginesTest, StoredFormsCrossBetweenEngines) {
    // Returns without testing when no PostgreSQL server is available.
    if (!RequirePg())
        return;
    RegisterVhServerRoutines();
    TestDatabase sqliteDb(TestEngine::SQLite);
    TestDatabase pgDb(TestEngine::PostgreSQL);
    sqliteDb.Migrate();
    pgDb.Migrate();
    TMSConnection sqlite;
    sqlite.SetConnectString(sqliteDb.ConnectString());
    TMSConnection pg;
    pg.SetConnectString(pgDb.ConnectString());
    TLoginCalls onSQLite(sqlite);
    TLoginCalls onPg(pg);
    onSQLite.AddUser(QStringLiteral("JSMITH"), QStringLiteral("UNUSED123"));
    onPg.AddUser(QStringLiteral("JSMITH"), QStringLiteral("UNUSED123"));

    // A hash made on SQLite is stored on PostgreSQL and must verify there, whatever the case of
    // the name.
    onPg.StoreHash(QStringLiteral("JSMITH"), onSQLite.EncryptPassword(kPassword));
    EXPECT_TRUE(onPg.CheckPassword(QStringLiteral("jsmith"), kPassword));
    EXPECT_FALSE(onPg.CheckPassword(QStringLiteral("JSMITH"), kWrongPassword));
    EXPECT_EQ(onPg.Login(QStringLiteral("JSMITH"), kPassword).Result, 1);

    // The same check in the other direction.
    onSQLite.StoreHash(QStringLiteral("JSMITH"), onPg.EncryptPassword(kPassword));
    EXPECT_TRUE(onSQLite.CheckPassword(QStringLiteral("jsmith"), kPassword));
    EXPECT_FALSE(onSQLite.CheckPassword(QStringLiteral("JSMITH"), kWrongPassword));
    EXPECT_EQ(onSQLite.Login(QStringLiteral("JSMITH"), kPassword).Result, 1);
}

// On the server the hashes are readable only by the routines' owner.
TEST(LoginRoutinesServerTest, HashesAreReadOnlyThroughTheDefinerFunctions) {
    if (!RequirePg())
        return;
    TestDatabase db(TestEngine::PostgreSQL);
    db.Migrate();
    TMSConnection pg;
    pg.SetConnectString(db.ConnectString());
    TLoginCalls calls(pg);
    // The public role may neither read nor update the credentials table.
    EXPECT_FALSE(
        calls
            .Value(QStringLiteral("SELECT has_table_privilege('public', 'usercredentials', 'SELECT') "
                                  "OR has_table_privilege('public', 'usercredentials', 'UPDATE')"))
            .toBool());
    const std::unique_ptr<TCustomDADataSet> routines(pg.CreateDataSet(nullptr));
    // PostgreSQL folds unquoted names to lower case, so the routines are looked up by their
    // lower-case names.
    routines->SetSQL(
        QStringLiteral("SELECT proname, prosecdef, array_to_string(proconfig, ',') AS config FROM pg_proc "
                       "WHERE proname IN ('vhsp_login', 'vhsp_logout', 'vhsp_writeloginhistory', "
                       "'vhsp_checkpasswordstrength', "
                       "'fnvh_checkpassword', 'vhtr_users_storepassword') ORDER BY proname"));
    routines->Open();
    int count = 0;
    for (; !routines->Eof(); routines->Next(), ++count) {
        SCOPED_TRACE(routines->Fields(0)->AsString().toStdString());
        // Each routine must run with its owner's rights and a fixed search_path, so callers can
        // reach the hashes only through it.
        EXPECT_TRUE(routines->Fields(1)->AsBoolean());
        EXPECT_EQ(routines->Fields(2)->AsString(), QStringLiteral("search_path=public, pg_temp"));
    }
    // All six routines must exist, so a missing one cannot pass the loop by not appearing.
    EXPECT_EQ(count, 6);
}

}  // namespace
