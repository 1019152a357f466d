/*
 * Keeps a site's users, passwords and access grants through SQL on a TMSConnection. Every public
 * function checks its input first and looks the user up where one must exist. Before a password is
 * written, it is upper-cased by LoginPassword and judged by the server's strength routine, and no
 * password ever leaves here unsealed. Writes that belong together go through InTransaction: a new
 * user row with its password, or a catalog entry with a person's grant. When the caller already
 * holds a transaction, those writes join it instead of committing on their own.
 */
#include "UserAdmin.h"

#include "db/VhPasswordSeal.h"
#include "db/VhUniqueID.h"
#include "platform/core/Errors.h"
#include "platform/dac/DataSet.h"
#include "platform/dac/MSConnection.h"
#include "platform/dac/MSQuery.h"

#include <QRandomGenerator>
#include <memory>

namespace {

// AddUser refuses a name longer than this before any SQL runs, so a 16-character name never
// reaches the table.
constexpr int kUserNameLength = 15;
// The personnel number is measured untrimmed, but it must hold a non-blank character; "  42"
// passes with length 4 and is stored as "42".
constexpr int kPerNoLength = 10;

// Wraps a name in single quotes for an error message and doubles any quote inside it, so O'Neil
// becomes 'O''Neil'. It is used only in message texts; the SQL here takes parameters.
QString Quoted(const QString& AText) {
    return u'\'' + QString(AText).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// The user's name as stored and personnel number; throws when there is no such user.
std::pair<QString, QString> FindUser(TMSConnection& AConnection, const QString& AUserName) {
    // The name comes back as the row holds it. The personnel number comes back trimmed, so an
    // all-blank number arrives empty, which GrantAccess then refuses.
    const std::unique_ptr<TCustomDADataSet> query(AConnection.CreateDataSet(nullptr));
    query->SetSQL(QStringLiteral("SELECT UserName, PerNo FROM Users WHERE UserName = :UserName"));
    query->ParamByName(QStringLiteral("UserName"))->SetValue(AUserName);
    query->Open();
    if (query->IsEmpty())
        throw Exception(QStringLiteral("User %1 does not exist.").arg(Quoted(AUserName)));
    return {query->Fields(0)->AsString(), query->Fields(1)->AsString().trimmed()};
}

// The server's routine judges the sealed password for this user. Its boolean result says whether
// the password passes, and the in/out ErrorMessage parameter carries the reason, which becomes the
// Exception text.
void CheckPasswordStrength(TMSConnection& AConnection, const QString& AUserName, const QString& APassword) {
    TMSStoredProc proc;
    proc.SetConnection(&AConnection);
    proc.SetStoredProcName(QStringLiteral("vhsp_CheckPasswordStrength"));
    TParams& params = proc.ParamList();
    params.CreateParam(ftBoolean, QStringLiteral("RETURN_VALUE"), ptResult);
    params.CreateParam(ftString, QStringLiteral("UserName"), ptInput)->SetValue(AUserName);
    params.CreateParam(ftString, QStringLiteral("Password"), ptInput)->SetValue(SealForServer(AConnection, APassword));
    params.CreateParam(ftString, QStringLiteral("ErrorMessage"), ptInputOutput);
    proc.ExecProc();
    if (!params.ResultParam()->AsBoolean())
        throw Exception(proc.ParamByName(QStringLiteral("ErrorMessage"))->AsString());
}

// One UPDATE stores the sealed password through fnvh_EncryptPassword, stamps the change time and
// sets PwdChangeNow from AExpired. It matches by name, so callers find or insert the user first.
void StorePassword(TMSConnection& AConnection, const QString& AUserName, const QString& APassword,
                   bool AExpired) {
    AConnection.ExecSQL(
        QStringLiteral("UPDATE Users SET EncryptedPassword = fnvh_EncryptPassword(:Password), "
                       "PwdLastChanged = CURRENT_TIMESTAMP, PwdChangeNow = :Expired "
                       "WHERE UserName = :UserName"),
        {{QStringLiteral("Password"), SealForServer(AConnection, APassword)},
         {QStringLiteral("Expired"), AExpired},
         {QStringLiteral("UserName"), AUserName}});
}

// Runs AStep in a transaction of its own unless the caller has one open.
template <typename TStep>
void InTransaction(TMSConnection& AConnection, TStep AStep) {
    // In nested use the step joins the caller's transaction, and any exception goes up to the
    // caller, whose rollback then covers it.
    if (AConnection.InTransaction()) {
        AStep();
        return;
    }
    AConnection.StartTransaction();
    try {
        AStep();
        AConnection.Commit();
    } catch (...) {
        // Rollback is called only while a transaction is still open, and the step's exception is
        // rethrown either way, so the caller sees the original error.
        if (AConnection.InTransaction())
            AConnection.Rollback();
        throw;
    }
}

// Returns true when the query yields at least one row. Each map entry is bound by its key to a
// parameter that the SQL names.
bool Exists(TMSConnection& AConnection, const QString& ASql, const QVariantMap& AParams) {
    const std::unique_ptr<TCustomDADataSet> query(AConnection.CreateDataSet(nullptr));
    query->SetSQL(ASql);
    for (auto it = AParams.begin(); it != AParams.end(); ++it)
        query->ParamByName(it.key())->SetValue(it.value());
    query->Open();
    return !query->IsEmpty();
}

// Letters and digits that cannot be taken for one another; upper case, as the
// login dialog forces.
QString RandomPassword() {
    static const QString alphabet = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QString password;
    for (int i = 0; i < 12; ++i)
        password += alphabet.at(int(QRandomGenerator::system()->bounded(quint32(alphabet.size()))));
    return password;
}

}  // namespace

// Upper-cases the whole text, so "secret1" and "SECRET1" are the same stored password.
QString LoginPassword(const QString& ATyped) {
    return ATyped.toUpper();
}

void AddUser(TMSConnection& AConnection, const QString& AUserName, const QString& APerNo,
             const QString& APassword, bool AExpired) {
    // A name with blanks around it is refused rather than trimmed: " JSMITH" fails, while "ADMIN"
    // (5 characters) passes.
    if (AUserName.isEmpty() || AUserName.size() > kUserNameLength || AUserName.trimmed() != AUserName)
        throw Exception(QStringLiteral("A user name has 1 to %1 characters, without blanks around them.")
                            .arg(kUserNameLength));
    if (APerNo.trimmed().isEmpty() || APerNo.size() > kPerNoLength)
        throw Exception(QStringLiteral("A personnel number has 1 to %1 characters.").arg(kPerNoLength));
    // A duplicate is caught here, before the password check and outside the transaction, so the
    // user gets this message instead of a failing insert.
    if (Exists(AConnection, QStringLiteral("SELECT 1 FROM Users WHERE UserName = :UserName"),
               {{QStringLiteral("UserName"), AUserName}}))
        throw Exception(QStringLiteral("User %1 already exists.").arg(Quoted(AUserName)));
    const QString password = LoginPassword(APassword);
    // The strength check comes before any write, so a weak password leaves the table as it was.
    CheckPasswordStrength(AConnection, AUserName, password);
    // The insert and the password update commit together. If StorePassword fails, the new row is
    // rolled back too, so no user is left without a password.
    InTransaction(AConnection, [&] {
        AConnection.ExecSQL(QStringLiteral("INSERT INTO Users (UserName, PerNo, UniqueKey) "
                                           "VALUES (:UserName, :PerNo, :UniqueKey)"),
                            {{QStringLiteral("UserName"), AUserName},
                             {QStringLiteral("PerNo"), APerNo.trimmed()},
                             {QStringLiteral("UniqueKey"), NewUniqueKey()}});
        StorePassword(AConnection, AUserName, password, AExpired);
    });
}

void SetUserPassword(TMSConnection& AConnection, const QString& AUserName, const QString& APassword,
                     bool AExpired) {
    // FindUser throws first when there is no such user; from here on the stored spelling of the
    // name is used.
    const QString userName = FindUser(AConnection, AUserName).first;
    const QString password = LoginPassword(APassword);
    CheckPasswordStrength(AConnection, userName, password);
    StorePassword(AConnection, userName, password, AExpired);
}

void GrantAccess(TMSConnection& AConnection, const QString& AUserName, const QString& ASuite,
                 const QString& AModule, const QString& ASection, const QString& ALevel) {
    // Grants are kept per person, by personnel number, not per user name.
    const QString perNo = FindUser(AConnection, AUserName).second;
    if (perNo.isEmpty())
        throw Exception(QStringLiteral("User %1 has no personnel number.").arg(Quoted(AUserName)));
    // All four parts are trimmed and upper-cased once, here, and the same values serve both the
    // width checks and the SQL; " fa " becomes "FA".
    const QVariantMap level{{QStringLiteral("Suite"), ASuite.trimmed().toUpper()},
                            {QStringLiteral("Module"), AModule.trimmed().toUpper()},
                            {QStringLiteral("Section"), ASection.trimmed().toUpper()},
                            {QStringLiteral("Level"), ALevel.trimmed().toUpper()}};
    // The widths of the AccessV4 columns.
    const std::pair<const char*, int> widths[] = {
        {"Suite", 10}, {"Module", 30}, {"Section", 30}, {"Level", 4}};
    for (const auto& [name, width] : widths) {
        const qsizetype length = level.value(QLatin1String(name)).toString().size();
        // Lengths are measured after trimming. An all-blank part has length 0 and is refused, and
        // so is a level "ADMIN" (5 > 4).
        if (length == 0 || length > width)
            throw Exception(QStringLiteral("The %1 has 1 to %2 characters.")
                                .arg(QString::fromLatin1(name).toLower())
                                .arg(width));
    }
    QVariantMap grant = level;
    grant.insert(QStringLiteral("PerNo"), perNo);
    // Returns a copy of the map with a fresh unique key. Each call draws a new key, so the catalog
    // row and the grant row get different keys.
    const auto keyed = [](QVariantMap AParams) {
        AParams.insert(QStringLiteral("Key"), NewUniqueKey());
        return AParams;
    };
    InTransaction(AConnection, [&] {
        // The casts give the bound parameters the column types. The catalog row is added only when
        // this suite, module, section and level are missing from it.
        AConnection.ExecSQL(
            QStringLiteral(
                "INSERT INTO UAMODULES (SUITE, MODULE, SECTION, LEVEL, AVAILABLE, UNIQUEKEY) "
                "SELECT CAST(:Suite AS VARCHAR(10)), CAST(:Module AS VARCHAR(30)), "
                "CAST(:Section AS VARCHAR(30)), CAST(:Level AS VARCHAR(4)), TRUE, CAST(:Key AS VARCHAR(22)) "
                "WHERE NOT EXISTS (SELECT 1 FROM UAMODULES WHERE SUITE = :Suite AND MODULE = :Module "
                "AND SECTION = :Section AND LEVEL = :Level)"),
            keyed(level));
        // The update runs before the insert. When the person already holds a grant here, its level
        // is replaced and the insert's NOT EXISTS then adds nothing. Otherwise the update touches
        // no row and the insert adds the grant.
        AConnection.ExecSQL(QStringLiteral("UPDATE AccessV4 SET LEVEL = :Level WHERE SUITE = :Suite "
                                           "AND MODULE = :Module AND SECTION = :Section AND PERNO = :PerNo"),
                            grant);
        AConnection.ExecSQL(
            QStringLiteral(
                "INSERT INTO AccessV4 (SUITE, MODULE, SECTION, LEVEL, PERNO, UNIQUEKEY) "
                "SELECT CAST(:Suite AS VARCHAR(10)), CAST(:Module AS VARCHAR(30)), "
                "CAST(:Section AS VARCHAR(30)), CAST(:Level AS VARCHAR(4)), CAST(:PerNo AS VARCHAR(10)), "
                "CAST(:Key AS VARCHAR(22)) "
                "WHERE NOT EXISTS (SELECT 1 FROM AccessV4 WHERE SUITE = :Suite AND MODULE = :Module "
                "AND SECTION = :Section AND PERNO = :PerNo)"),
            keyed(grant));
    });
}

QString AddDemoAdministrator(TMSConnection& AConnection) {
    const QString perNo = QStringLiteral("1");
    // The employee's agency is the first agency row marked primary. The employee row is written
    // first, so the user's personnel number 1 names this employee.
    AConnection.ExecSQL(
        QStringLiteral("INSERT INTO EmpMast (PERNO, FNAME, LNAME, NAME, PrimaryAgency, UniqueKey) "
                       "VALUES (:PerNo, 'SITE', 'ADMINISTRATOR', 'SITE ADMINISTRATOR', "
                       "(SELECT ORG_ABBREV FROM CFGAGNCY WHERE \"PRIMARY\" = TRUE LIMIT 1), :Key)"),
        {{QStringLiteral("PerNo"), perNo}, {QStringLiteral("Key"), NewUniqueKey()}});
    const QString password = RandomPassword();
    // The user is created expired, so the random password shown once must be replaced at the first
    // login.
    AddUser(AConnection, QLatin1String(DemoAdministratorName), perNo, password, true);
    GrantAccess(AConnection, QLatin1String(DemoAdministratorName), QStringLiteral("KXR"),
                QStringLiteral("CHARGECFG"), QStringLiteral("RUN"), QStringLiteral("FA"));
    return password;
}
