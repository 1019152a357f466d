/*
 * Server-side login routines and two SQL functions for the engine. RegisterVhLoginRoutines
 * registers them under their server names, and each reads its inputs from TParams and writes its
 * outputs and result back. Passwords arrive sealed under a one-time key that GetPasswordKey hands
 * out and OpenPassword deletes on use. Login, ChangePassword and fnvh_CheckPassword go through
 * TryPassword, which reads the account, honours and counts the lockout. RecordAttempt then writes
 * the attempt to LoginHistory and opens a LoginSessions row for a successful primary login.
 */
#include "db/VhLoginRoutines.h"

#include "db/VhPassword.h"
#include "db/VhPasswordSeal.h"
#include "db/VhUniqueID.h"
#include "platform/dac/Engine.h"
#include "platform/dac/MSConnection.h"
#include "platform/dac/Params.h"
#include "platform/core/Errors.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <tuple>

namespace {

// Inputs are cut to these lengths with left(), so a longer user name is looked up by its first 15
// characters.
constexpr int kUserNameLength = 15;
constexpr int kPasswordLength = 15;
constexpr int kModuleLength = 128;

// One message serves both an unknown name and a wrong password, so the reply does not tell which
// it was.
const QString kWrongLogin = QStringLiteral("The user name or password is incorrect.");

// SQLite keeps times as UTC text to the millisecond, as CURRENT_TIMESTAMP does to the second.
const QString kNowText = QStringLiteral("strftime('%Y-%m-%d %H:%M:%f', 'now')");

// Every digit of the setting, as the server writes the number, never an exponent.
QString MinutesText(double AMinutes) {
    // Exactly 1 reads as singular. Other values print their shortest exact digits in the C locale,
    // e.g. 2.5 gives "2.5 minutes" and 30 gives "30 minutes".
    return AMinutes == 1 ? QStringLiteral("1 minute")
                         : QStringLiteral("%1 minutes")
                               .arg(QLocale::c().toString(AMinutes, 'f', QLocale::FloatingPointShortest));
}

double LoginSetting(TDacEngine& AEngine, const TLoginSetting& ASetting) {
    const QVariantList row = AEngine.FirstRow(
        QStringLiteral("SELECT VariableValue FROM SHAREDINI WHERE VariableGroup = ?1 AND VariableId = ?2"),
        {QLatin1String(LoginSettingsGroup), QLatin1String(ASetting.Id)});
    // The server's fnvh_LoginSetting takes the same form.
    static const QRegularExpression plainDecimal(
        QRegularExpression::anchoredPattern(QStringLiteral(R"([0-9]+(\.[0-9]*)?|\.[0-9]+)")));
    const QString text = row.isEmpty() ? QString() : row.first().toString().trimmed();
    // A missing row, a blank value, or text with a sign, an exponent or any other character falls
    // back to ASetting.Default. E.g. "5." reads 5 and ".5" reads 0.5, while "-1" and "1e3" take
    // the default.
    if (!plainDecimal.match(text).hasMatch())
        return ASetting.Default;
    // Digits beyond a double's range read as infinity, which the ceiling takes too.
    return std::min(text.toDouble(), LoginSettingCeiling);
}

QString Input(TParams& AParams, const char* AName, int ALength) {
    return AParams.ParamByName(QLatin1String(AName))->AsString().left(ALength);
}

void SetOutput(TParams& AParams, const char* AName, const QVariant& AValue) {
    AParams.ParamByName(QLatin1String(AName))->SetValue(AValue);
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
    // The session row is written first so that the history row can carry its key.
    if (AAttempt.Success && AAttempt.PrimaryLogin) {
        key = NewUniqueKey();
        AEngine.Execute(QStringLiteral("INSERT INTO LoginSessions (LoginSessionKey, UserName, ModuleName, "
                                       "ModuleVersion) VALUES (?1, ?2, ?3, ?4)"),
                        {key, AAttempt.UserName, AAttempt.ModuleName, AAttempt.ModuleVersion}, nullptr);
    }
    // NULLIF stores an empty key as NULL, so an attempt without a session has none.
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

// The password in a sealed form, using up its key; nullopt when the key is
// gone or expired or the text is not a sealed form.
std::optional<QString> OpenPassword(TDacEngine& AEngine, const QString& ASealed) {
    const QString keyId = SealedKeyId(ASealed);
    if (keyId.isEmpty())
        return std::nullopt;
    // DELETE with RETURNING removes the key whether or not it has expired, so a key opens at most
    // one password. The second column tells whether the key was still valid.
    const QVariantList row = AEngine.FirstRow(
        QStringLiteral("DELETE FROM PasswordKeys WHERE Id = ?1 RETURNING Secret, Expires > %1").arg(kNowText),
        {keyId});
    if (row.isEmpty() || !row.at(1).toBool())
        return std::nullopt;
    return OpenSealedPassword(ASealed, row.at(0).toByteArray());
}

std::optional<QString> SealedInput(TDacEngine& AEngine, TParams& AParams, const char* AName) {
    return OpenPassword(AEngine, AParams.ParamByName(QLatin1String(AName))->AsString());
}

struct TAccount {
    QString UserName;      // as stored when the user exists, else as given
    bool Known = false;    // has a credentials row; else counted in UnknownUserFailures
    QString StoredPassword;
    qint64 LockMsLeft = 0;  // > 0 while locked
    bool Expired = false;
};

// The account of a user name, also of one that does not exist or has no password.
TAccount ReadAccount(TDacEngine& AEngine, const QString& AUserName) {
    const double maxAgeDays = LoginSetting(AEngine, PasswordMaxAgeDaysSetting);
    // The one-row table g makes the left joins return a row even for a name with no Users row;
    // then the stored name is null and AUserName stands. The lock comes from UserCredentials, or
    // from UnknownUserFailures for a name without credentials, as milliseconds until LockedUntil:
    // no lock reads null and so 0, and a past lock reads negative. A password is expired by
    // PwdChangeNow, or, when the maximum age is above zero, if it was never changed or changed
    // that many days ago or more. With 90, one changed 91 days ago is expired.
    const QVariantList row = AEngine.FirstRow(
        QStringLiteral("SELECT u.UserName, c.UserName IS NOT NULL, c.EncryptedPassword, "
                       "  CAST(round((julianday(COALESCE(c.LockedUntil, f.LockedUntil)) - julianday('now')) * 86400000) "
                       "       AS INTEGER), "
                       "  u.PwdChangeNow OR (?2 > 0 AND (u.PwdLastChanged IS NULL "
                       "    OR julianday(u.PwdLastChanged) <= julianday('now') - ?2)) "
                       "FROM (SELECT ?1 AS Given) g LEFT JOIN Users u ON u.UserName = g.Given "
                       "LEFT JOIN UserCredentials c ON c.UserName = u.UserName "
                       "LEFT JOIN UnknownUserFailures f ON c.UserName IS NULL AND f.UserName = g.Given"),
        {AUserName, maxAgeDays});
    return {row.at(0).isNull() ? AUserName : row.at(0).toString(), row.at(1).toBool(), row.at(2).toString(),
            row.at(3).toLongLong(), row.at(4).toBool()};
}

// Counts a wrong password; returns the message for the user and whether it locked the account.
std::pair<QString, bool> CountFailure(TDacEngine& AEngine, const TAccount& AAccount) {
    // Both settings are cut to int, dropping any fraction; an attempts setting of 0 turns the
    // lockout off.
    const int allowed = int(LoginSetting(AEngine, LockoutAttemptsSetting));
    const double minutes = LoginSetting(AEngine, LockoutMinutesSetting);
    const QString table = AAccount.Known ? QStringLiteral("UserCredentials") : QStringLiteral("UnknownUserFailures");
    // The upsert creates the row on a first failure and returns the new count.
    const QVariantList row = AEngine.FirstRow(
        QStringLiteral("INSERT INTO %1 (UserName, FailedAttempts) VALUES (?1, 1) ON CONFLICT (UserName) "
                       "DO UPDATE SET FailedAttempts = FailedAttempts + 1 RETURNING FailedAttempts")
            .arg(table),
        {AAccount.UserName});
    // E.g. with 5 attempts and 15 minutes, the fifth failure returns 5 and locks the account until
    // now plus "+900.000 seconds". The counter goes back to 0, so after the lock runs out it again
    // takes five failures.
    if (allowed == 0 || row.isEmpty() || row.first().toInt() < allowed)
        return {kWrongLogin, false};
    AEngine.Execute(QStringLiteral("UPDATE %1 SET FailedAttempts = 0, "
                                   "LockedUntil = strftime('%Y-%m-%d %H:%M:%f', 'now', ?2) WHERE UserName = ?1")
                        .arg(table),
                    {AAccount.UserName, QStringLiteral("+%1 seconds").arg(minutes * 60, 0, 'f', 3)}, nullptr);
    return {kWrongLogin + QStringLiteral(" The account is now locked for %1.").arg(MinutesText(minutes)), true};
}

struct TTry {
    TAccount Account;
    QString Refusal;  // empty when the password is the user's
    bool Locked = false;  // the refusal is a lockout's
};

// Judges one attempt at a user's password under the lockout and counts it; a
// name without a password costs the same comparison and locks alike.
TTry TryPassword(TDacEngine& AEngine, const QString& AUserName, const std::optional<QString>& APassword) {
    TTry attempt{ReadAccount(AEngine, AUserName), QString(), false};
    const TAccount& account = attempt.Account;
    // A locked account is refused before the password is compared or counted, so attempts during a
    // lock neither add failures nor set a new lock. E.g. 60001 ms left gives (60001+59999)/60000 =
    // 2 minutes, in integer division.
    if (account.LockMsLeft > 0) {
        // Whole minutes, rounded up, from whole milliseconds: a lock just set reads its full length.
        attempt.Refusal =
            QStringLiteral("The account is locked after too many failed login attempts. Try again in %1.")
                .arg(MinutesText(double((account.LockMsLeft + 59999) / 60000)));
        attempt.Locked = true;
    } else if (APassword && PasswordMatches(*APassword, account.StoredPassword.isEmpty() ? DummyStoredForm
                                                                                           : account.StoredPassword)
               && !account.StoredPassword.isEmpty()) {
        // Success also needs a stored password, so a name without one is refused after the dummy
        // comparison. A success clears the failure count and any lock.
        AEngine.Execute(QStringLiteral("UPDATE UserCredentials SET FailedAttempts = 0, LockedUntil = NULL "
                                       "WHERE UserName = ?1"),
                        {account.UserName}, nullptr);
    } else {
        // An unreadable sealed password skips the comparison and counts as a failure.
        std::tie(attempt.Refusal, attempt.Locked) = CountFailure(AEngine, account);
    }
    return attempt;
}

// Success starts false here; each caller sets it.
TAttempt AttemptOf(TParams& AParams, const QString& AUserName) {
    return {AUserName, false, AParams.ParamByName(QStringLiteral("PrimaryLogin"))->AsBoolean(),
            Input(AParams, "ModuleName", kModuleLength), Input(AParams, "ModuleVersion", kModuleLength)};
}

void Login(TMSConnection& AConnection, TParams& AParams) {
    TDacEngine& engine = *AConnection.Engine();
    // The sealed key is used up before the lock is checked, so a refused attempt also spends it.
    const TTry tried = TryPassword(engine, Input(AParams, "UserName", kUserNameLength),
                                   SealedInput(engine, AParams, "Password"));
    // The history row carries the name as stored when the user exists, not the spelling typed.
    TAttempt attempt = AttemptOf(AParams, tried.Account.UserName);
    attempt.Success = tried.Refusal.isEmpty();
    SetOutput(AParams, "LoginSessionKey", RecordAttempt(engine, attempt, QString()));
    // Expiry is reported only on success, so a refused login says nothing about the account.
    SetOutput(AParams, "PasswordExpired", attempt.Success && tried.Account.Expired);
    SetOutput(AParams, "ErrorMessage", tried.Refusal);
    AParams.ResultParam()->SetValue(attempt.Success ? 1 : 0);
}

// A password proved outside a login: tried and written to the history as a
// secondary attempt of no program.
TTry ProvePassword(TDacEngine& AEngine, const QString& AUserName, const std::optional<QString>& APassword) {
    // With PrimaryLogin false, RecordAttempt opens no session, but the attempt still counts toward
    // the lockout through TryPassword.
    const TTry tried = TryPassword(AEngine, AUserName.left(kUserNameLength), APassword);
    RecordAttempt(AEngine, {tried.Account.UserName, tried.Refusal.isEmpty(), false, QString(), QString()},
                  QString());
    return tried;
}

void WriteLoginHistory(TMSConnection& AConnection, TParams& AParams) {
    TDacEngine& engine = *AConnection.Engine();
    TAttempt attempt =
        AttemptOf(AParams, StoredUserName(engine, Input(AParams, "UserName", kUserNameLength)));
    // The outcome comes from the caller and no password is checked. A successful primary attempt
    // replaces the given session key with a new session's key; any other attempt returns the given
    // key.
    attempt.Success = AParams.ParamByName(QStringLiteral("Success"))->AsBoolean();
    SetOutput(
        AParams, "LoginSessionKey",
        RecordAttempt(engine, attempt, AParams.ParamByName(QStringLiteral("LoginSessionKey"))->AsString()));
    AParams.ResultParam()->SetValue(1);
}

void Logout(TMSConnection& AConnection, TParams& AParams) {
    // Only a session not yet ended is updated, so a second logout or an unknown key yields 0 as
    // the result.
    const qint64 ended = AConnection.Engine()->Execute(
        QStringLiteral(
            "UPDATE LoginSessions SET LogoutTime = %1 WHERE LoginSessionKey = ?1 AND LogoutTime IS NULL")
            .arg(kNowText),
        {AParams.ParamByName(QStringLiteral("LoginSessionKey"))->AsString()}, nullptr);
    AParams.ResultParam()->SetValue(int(ended));
}

// Why the password is not acceptable for the user, from the settings and the
// name alone; empty when it is.
QString PasswordWeakness(TDacEngine& AEngine, const QString& AUserName, const std::optional<QString>& APassword) {
    const int minLength = int(LoginSetting(AEngine, PasswordMinLengthSetting));
    // Length counts Unicode code points, so a character outside the basic plane counts once; an
    // unreadable password counts as 0 long.
    const qsizetype length = APassword ? APassword->toUcs4().size() : 0;
    if (length < minLength)
        return QStringLiteral("The password must be at least %1 characters long.").arg(minLength);
    if (length > kPasswordLength)
        return QStringLiteral("The password must be at most %1 characters long.").arg(kPasswordLength);
    if (APassword->compare(AUserName.trimmed(), Qt::CaseInsensitive) == 0)
        return QStringLiteral("The password must not be the user name.");
    return QString();
}

void CheckPasswordStrength(TMSConnection& AConnection, TParams& AParams) {
    TDacEngine& engine = *AConnection.Engine();
    const QString weakness = PasswordWeakness(engine, Input(AParams, "UserName", kUserNameLength),
                                              SealedInput(engine, AParams, "Password"));
    SetOutput(AParams, "ErrorMessage", weakness);
    // The result is true when nothing stands against the password. The check uses up the sealed
    // key.
    AParams.ResultParam()->SetValue(weakness.isEmpty());
}

// What a change of password answers: 1 stored, 0 the new password refused,
// -1 the old password wrong, -2 the account locked; with the message why.
std::pair<int, QString> ChangeOf(TDacEngine& AEngine, const TTry& AProof, const std::optional<QString>& ANew) {
    if (!AProof.Refusal.isEmpty())
        return {AProof.Locked ? -2 : -1, AProof.Refusal};
    const QString weakness = PasswordWeakness(AEngine, AProof.Account.UserName, ANew);
    if (!weakness.isEmpty())
        return {0, weakness};
    // The new password is compared with the stored form, so the current password is refused even
    // though it passes the length rules.
    if (PasswordMatches(*ANew, AProof.Account.StoredPassword))
        return {0, QStringLiteral("The new password must not be the current password.")};
    AEngine.Execute(QStringLiteral("UPDATE UserCredentials SET EncryptedPassword = ?2 WHERE UserName = ?1"),
                    {AProof.Account.UserName, EncryptPassword(*ANew)}, nullptr);
    // Clearing PwdChangeNow and stamping the time ends the expiry that ReadAccount reports.
    AEngine.Execute(QStringLiteral("UPDATE Users SET PwdLastChanged = %1, PwdChangeNow = FALSE "
                                   "WHERE UserName = ?1")
                        .arg(kNowText),
                    {AProof.Account.UserName}, nullptr);
    return {1, QString()};
}

void ChangePassword(TMSConnection& AConnection, TParams& AParams) {
    TDacEngine& engine = *AConnection.Engine();
    // The new password is opened first, so its key is used up even when the old password is then
    // refused. The proof is written to the history and counts toward the lockout.
    const std::optional<QString> newPassword = SealedInput(engine, AParams, "NewPassword");
    const TTry proof =
        ProvePassword(engine, Input(AParams, "UserName", kUserNameLength), SealedInput(engine, AParams, "OldPassword"));
    const auto [result, message] = ChangeOf(engine, proof, newPassword);
    SetOutput(AParams, "ErrorMessage", message);
    AParams.ResultParam()->SetValue(result);
}

void GetPasswordKey(TMSConnection& AConnection, TParams& AParams) {
    TDacEngine& engine = *AConnection.Engine();
    // The secret is 32 bytes from the system generator; it stays valid for 120 seconds and the
    // caller receives it as hex text.
    QByteArray secret(32, '\0');
    QRandomGenerator::system()->generate(secret.begin(), secret.end());
    const QString id = NewUniqueKey();
    // Expired keys are purged on each request, so keys that were never used do not pile up.
    engine.Execute(QStringLiteral("DELETE FROM PasswordKeys WHERE Expires <= %1").arg(kNowText), {}, nullptr);
    engine.Execute(QStringLiteral("INSERT INTO PasswordKeys (Id, Secret, Expires) "
                                  "VALUES (?1, ?2, strftime('%Y-%m-%d %H:%M:%f', 'now', '+120 seconds'))"),
                   {id, secret}, nullptr);
    SetOutput(AParams, "KeyId", id);
    SetOutput(AParams, "PasswordKey", QString::fromLatin1(secret.toHex()));
    // The byte buffer is zeroed once its hex copy has been handed out.
    secret.fill('\0');
    AParams.ResultParam()->SetValue(1);
}

QVariant CheckPassword(TDacEngine& AEngine, const QVariantList& AArgs) {
    // The arguments are the user name and a sealed password. The answer is whether the password
    // was accepted, and the attempt is recorded and counted like any proof.
    return ProvePassword(AEngine, AArgs.at(0).toString(), OpenPassword(AEngine, AArgs.at(1).toString()))
        .Refusal.isEmpty();
}

QVariant StoredFormOf(TDacEngine& AEngine, const QVariantList& AArgs) {
    // A null argument passes through as null. A sealed form that cannot be opened throws instead
    // of storing anything.
    if (AArgs.at(0).isNull())
        return QVariant();
    const std::optional<QString> password = OpenPassword(AEngine, AArgs.at(0).toString());
    if (!password)
        throw Exception(QStringLiteral("The password could not be read; try again."));
    return EncryptPassword(*password);
}

}  // namespace

void RegisterVhLoginRoutines() {
    // fnvh_CheckPassword is registered with two arguments and fnvh_EncryptPassword with one,
    // matching the AArgs indexes their functions read.
    TDacEngine::RegisterRoutine(QStringLiteral("vhsp_Login"), Login);
    TDacEngine::RegisterRoutine(QStringLiteral("vhsp_Logout"), Logout);
    TDacEngine::RegisterRoutine(QStringLiteral("vhsp_WriteLoginHistory"), WriteLoginHistory);
    TDacEngine::RegisterRoutine(QStringLiteral("vhsp_CheckPasswordStrength"), CheckPasswordStrength);
    TDacEngine::RegisterRoutine(QStringLiteral("vhsp_ChangePassword"), ChangePassword);
    TDacEngine::RegisterRoutine(QStringLiteral("vhsp_GetPasswordKey"), GetPasswordKey);
    TDacEngine::RegisterSqlDataFunction(QStringLiteral("fnvh_CheckPassword"), 2, CheckPassword);
    TDacEngine::RegisterSqlDataFunction(QStringLiteral("fnvh_EncryptPassword"), 1, StoredFormOf);
}
