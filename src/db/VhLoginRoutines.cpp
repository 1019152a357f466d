#include "db/VhLoginRoutines.h"

#include "db/VhPassword.h"
#include "db/VhUniqueID.h"
#include "platform/dac/Engine.h"
#include "platform/dac/MSConnection.h"
#include "platform/dac/Params.h"

#include <cmath>

namespace {

constexpr int kUserNameLength = 15;
constexpr int kPasswordLength = 15;
constexpr int kModuleLength = 128;

const QString kWrongLogin = QStringLiteral("The user name or password is incorrect.");

// SQLite keeps times as UTC text to the millisecond, as CURRENT_TIMESTAMP does to the second.
const QString kNowText = QStringLiteral("strftime('%Y-%m-%d %H:%M:%f', 'now')");

QString MinutesText(double AMinutes) {
    return AMinutes == 1 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(AMinutes);
}

double LoginSetting(TDacEngine& AEngine, const TLoginSetting& ASetting) {
    const QVariantList row = AEngine.FirstRow(
        QStringLiteral("SELECT VariableValue FROM SHAREDINI WHERE VariableGroup = ?1 AND VariableId = ?2"),
        {QLatin1String(LoginSettingsGroup), QLatin1String(ASetting.Id)});
    bool ok = false;
    const double value = row.isEmpty() ? 0 : row.first().toString().trimmed().toDouble(&ok);
    return ok && value >= 0 ? value : ASetting.Default;
}

QString Input(TParams& AParams, const char* AName, int ALength) {
    return AParams.ParamByName(QLatin1String(AName))->AsString().left(ALength);
}

void SetOutput(TParams& AParams, const char* AName, const QVariant& AValue) {
    AParams.ParamByName(QLatin1String(AName))->SetValue(AValue);
}

// The stored form of the user's password; empty when the user or the password is missing.
QString StoredPassword(TDacEngine& AEngine, const QString& AUserName) {
    const QVariantList row = AEngine.FirstRow(
        QStringLiteral("SELECT EncryptedPassword FROM UserCredentials WHERE UserName = ?1"), {AUserName});
    return row.isEmpty() ? QString() : row.first().toString();
}

struct TAttempt {
    QString UserName;  // as stored when the user exists, else as given
    bool Success;
    bool PrimaryLogin;
    QString ModuleName;
    QString ModuleVersion;
};

// Writes the history row; a successful primary attempt opens a session and
// returns its key, any other returns AKey unchanged.
QString RecordAttempt(TDacEngine& AEngine, const TAttempt& AAttempt, const QString& AKey) {
    QString key = AKey;
    if (AAttempt.Success && AAttempt.PrimaryLogin) {
        key = NewUniqueKey();
        AEngine.Execute(QStringLiteral("INSERT INTO LoginSessions (LoginSessionKey, UserName, ModuleName, "
                                       "ModuleVersion) VALUES (?1, ?2, ?3, ?4)"),
                        {key, AAttempt.UserName, AAttempt.ModuleName, AAttempt.ModuleVersion}, nullptr);
    }
    AEngine.Execute(QStringLiteral("INSERT INTO LoginHistory (UniqueKey, UserName, AttemptTime, Success, "
                                   "PrimaryLogin, ModuleName, ModuleVersion, LoginSessionKey) "
                                   "VALUES (?1, ?2, %1, ?3, ?4, ?5, ?6, NULLIF(?7, ''))")
                        .arg(kNowText),
                    {NewUniqueKey(), AAttempt.UserName, AAttempt.Success, AAttempt.PrimaryLogin,
                     AAttempt.ModuleName, AAttempt.ModuleVersion, key},
                    nullptr);
    return key;
}

QString StoredUserName(TDacEngine& AEngine, const QString& AUserName) {
    const QVariantList row =
        AEngine.FirstRow(QStringLiteral("SELECT UserName FROM Users WHERE UserName = ?1"), {AUserName});
    return row.isEmpty() ? AUserName : row.first().toString();
}

struct TAccount {
    QString UserName;
    QString StoredPassword;
    double LockMinutesLeft = 0;  // > 0 while locked
    bool Expired = false;
};

// The account of a user name; false when there is no such user.
bool ReadAccount(TDacEngine& AEngine, const QString& AUserName, TAccount& AAccount) {
    const double maxAgeDays = LoginSetting(AEngine, PasswordMaxAgeDaysSetting);
    const QVariantList row = AEngine.FirstRow(
        QStringLiteral("SELECT u.UserName, c.EncryptedPassword, "
                       "  COALESCE((julianday(c.LockedUntil) - julianday('now')) * 1440, 0), "
                       "  u.PwdChangeNow OR (?2 > 0 AND (u.PwdLastChanged IS NULL "
                       "    OR julianday(u.PwdLastChanged) <= julianday('now') - ?2)) "
                       "FROM Users u LEFT JOIN UserCredentials c ON c.UserName = u.UserName "
                       "WHERE u.UserName = ?1"),
        {AUserName, maxAgeDays});
    if (row.isEmpty())
        return false;
    AAccount = {row.at(0).toString(), row.at(1).toString(), row.at(2).toDouble(), row.at(3).toBool()};
    return true;
}

// Counts a wrong password; returns the message for the user.
QString CountFailure(TDacEngine& AEngine, const QString& AUserName) {
    const int allowed = int(LoginSetting(AEngine, LockoutAttemptsSetting));
    const double minutes = LoginSetting(AEngine, LockoutMinutesSetting);
    const QVariantList row = AEngine.FirstRow(
        QStringLiteral("UPDATE UserCredentials SET FailedAttempts = FailedAttempts + 1 WHERE UserName = ?1 "
                       "RETURNING FailedAttempts"),
        {AUserName});
    if (allowed == 0 || row.isEmpty() || row.first().toInt() < allowed)
        return kWrongLogin;
    AEngine.Execute(
        QStringLiteral("UPDATE UserCredentials SET FailedAttempts = 0, "
                       "LockedUntil = strftime('%Y-%m-%d %H:%M:%f', 'now', ?2) WHERE UserName = ?1"),
        {AUserName, QStringLiteral("+%1 seconds").arg(minutes * 60, 0, 'f', 3)}, nullptr);
    return kWrongLogin + QStringLiteral(" The account is now locked for %1.").arg(MinutesText(minutes));
}

// Judges the password; empty when accepted, else the message for the user.
QString CheckAccount(TDacEngine& AEngine, const TAccount& AAccount, const QString& APassword) {
    if (AAccount.StoredPassword.isEmpty())
        return kWrongLogin;
    if (AAccount.LockMinutesLeft > 0)
        return QStringLiteral("The account is locked after too many failed login attempts. Try again in %1.")
            .arg(MinutesText(std::ceil(AAccount.LockMinutesLeft)));
    if (!PasswordMatches(APassword, AAccount.StoredPassword))
        return CountFailure(AEngine, AAccount.UserName);
    AEngine.Execute(QStringLiteral("UPDATE UserCredentials SET FailedAttempts = 0, LockedUntil = NULL "
                                   "WHERE UserName = ?1"),
                    {AAccount.UserName}, nullptr);
    return QString();
}

TAttempt AttemptOf(TParams& AParams, const QString& AUserName) {
    return {AUserName, false, AParams.ParamByName(QStringLiteral("PrimaryLogin"))->AsBoolean(),
            Input(AParams, "ModuleName", kModuleLength), Input(AParams, "ModuleVersion", kModuleLength)};
}

void Login(TMSConnection& AConnection, TParams& AParams) {
    TDacEngine& engine = *AConnection.Engine();
    const QString userName = Input(AParams, "UserName", kUserNameLength);
    TAccount account;
    const QString refusal =
        ReadAccount(engine, userName, account)
            ? CheckAccount(engine, account, AParams.ParamByName(QStringLiteral("Password"))->AsString())
            : kWrongLogin;
    TAttempt attempt = AttemptOf(AParams, account.UserName.isEmpty() ? userName : account.UserName);
    attempt.Success = refusal.isEmpty();
    SetOutput(AParams, "LoginSessionKey", RecordAttempt(engine, attempt, QString()));
    SetOutput(AParams, "PasswordExpired", attempt.Success && account.Expired);
    SetOutput(AParams, "ErrorMessage", refusal);
    AParams.ResultParam()->SetValue(attempt.Success ? 1 : 0);
}

void WriteLoginHistory(TMSConnection& AConnection, TParams& AParams) {
    TDacEngine& engine = *AConnection.Engine();
    TAttempt attempt =
        AttemptOf(AParams, StoredUserName(engine, Input(AParams, "UserName", kUserNameLength)));
    attempt.Success = AParams.ParamByName(QStringLiteral("Success"))->AsBoolean();
    SetOutput(
        AParams, "LoginSessionKey",
        RecordAttempt(engine, attempt, AParams.ParamByName(QStringLiteral("LoginSessionKey"))->AsString()));
    AParams.ResultParam()->SetValue(1);
}

void Logout(TMSConnection& AConnection, TParams& AParams) {
    const qint64 ended = AConnection.Engine()->Execute(
        QStringLiteral(
            "UPDATE LoginSessions SET LogoutTime = %1 WHERE LoginSessionKey = ?1 AND LogoutTime IS NULL")
            .arg(kNowText),
        {AParams.ParamByName(QStringLiteral("LoginSessionKey"))->AsString()}, nullptr);
    AParams.ResultParam()->SetValue(int(ended));
}

// Why the password is not acceptable for the user; empty when it is.
QString PasswordWeakness(TDacEngine& AEngine, const QString& AUserName, const QString& APassword) {
    const int minLength = int(LoginSetting(AEngine, PasswordMinLengthSetting));
    const qsizetype length = APassword.toUcs4().size();
    if (length < minLength)
        return QStringLiteral("The password must be at least %1 characters long.").arg(minLength);
    if (length > kPasswordLength)
        return QStringLiteral("The password must be at most %1 characters long.").arg(kPasswordLength);
    if (APassword.compare(AUserName.trimmed(), Qt::CaseInsensitive) == 0)
        return QStringLiteral("The password must not be the user name.");
    if (PasswordMatches(APassword, StoredPassword(AEngine, AUserName)))
        return QStringLiteral("The new password must not be the current password.");
    return QString();
}

void CheckPasswordStrength(TMSConnection& AConnection, TParams& AParams) {
    const QString weakness =
        PasswordWeakness(*AConnection.Engine(), Input(AParams, "UserName", kUserNameLength),
                         AParams.ParamByName(QStringLiteral("Password"))->AsString());
    SetOutput(AParams, "ErrorMessage", weakness);
    AParams.ResultParam()->SetValue(weakness.isEmpty());
}

QVariant CheckPassword(TDacEngine& AEngine, const QVariantList& AArgs) {
    if (AArgs.at(0).isNull() || AArgs.at(1).isNull())
        return false;
    return PasswordMatches(AArgs.at(1).toString(),
                           StoredPassword(AEngine, AArgs.at(0).toString().left(kUserNameLength)));
}

}  // namespace

void RegisterVhLoginRoutines() {
    TDacEngine::RegisterRoutine(QStringLiteral("vhsp_Login"), Login);
    TDacEngine::RegisterRoutine(QStringLiteral("vhsp_Logout"), Logout);
    TDacEngine::RegisterRoutine(QStringLiteral("vhsp_WriteLoginHistory"), WriteLoginHistory);
    TDacEngine::RegisterRoutine(QStringLiteral("vhsp_CheckPasswordStrength"), CheckPasswordStrength);
    TDacEngine::RegisterSqlDataFunction(QStringLiteral("fnvh_CheckPassword"), 2, CheckPassword);
    TDacEngine::RegisterSqlFunction(QStringLiteral("fnvh_EncryptPassword"), 1, [](const QVariantList& AArgs) {
        return AArgs.at(0).isNull() ? QVariant() : QVariant(EncryptPassword(AArgs.at(0).toString()));
    });
}
