/*
 * Owns three database connections (employee master, user access and configuration), the statements
 * and stored routines that run over them, and the signed-on user. Construction creates every
 * component first; AfterConstruction then applies connection settings and reads site settings,
 * which choose the plain or the caching access helper. Login either matches the Windows account or
 * loops a dialog around vhsp_Login. A primary login keeps the user, the password and the server
 * session key, and AfterLogin then fills the error-report identity and runs the registered
 * handlers. Access-level queries normalise their arguments and go through the helper, and Logout
 * ends the session and clears the user.
 */
#include "access/dmAccess.h"

#include "access/UserAccessHelper.h"
#include "access/fmChangePasswordDlg.h"
#include "access/fmLoginDialog.h"
#include "config/IniFile.h"
#include "config/VhConfigInfo.h"
#include "db/VhDBLib.h"
#include "db/VhPasswordSeal.h"
#include "db/VhSQLDatabase.h"
#include "db/VhUniqueID.h"
#include "errorreport/VarnholtEurekaProcs7.h"
#include "platform/core/Errors.h"
#include "platform/dac/SessionIdentity.h"
#include "platform/os/OsServices.h"
#include "platform/ui/ApplicationErrors.h"
#include "stdlib/_stdlib.h"

#include <QScopeGuard>

TdtmAccess* dtmAccess = nullptr;

namespace {

// GetAccessLevelByAgency compares the helper's answer with this exact text.
const QString kNoAccess = QStringLiteral("XX");
const QString kExpiredMessage = QStringLiteral("Your password has expired and must be changed.");
// FindUser appends a WHERE clause to this text, held in xsUsersSql.
const QString kUsersSql = QStringLiteral("SELECT /* 000042-000000 */ UserName, PerNo  FROM USERS");
// User names compare without regard to letter case, as the suite's server does.
const QString kByUserName = QStringLiteral("where UPPER(USERNAME) = UPPER(:UserName)");
// Each filter has exactly one parameter, so FindUser can fill it as Params(0).
const QString kByPerNo = QStringLiteral("where PERNO = :PerNo");
const QString kModulesSql = QStringLiteral("SELECT * \nFROM \n  UAMODULES");
// kModulesSql and this text are the defaults that the scope guards put back after a place
// statement has reused the query.
const QString kAccessV4Sql = QStringLiteral("SELECT\n  *\nFROM\n  ACCESSv4");
// The leading space lets the filter follow a table name directly.
const QString kPlaceFilter = QStringLiteral(" WHERE SUITE = :Suite AND MODULE = :Module AND SECTION = :Section");

// Record-lock refusals tell the user who holds the record, a lost connection
// or answer is the server's or the network's doing, and a cancelled wait the
// user's: no fault to report.
[[maybe_unused]] const bool kLockErrorNotReported = [] {
    // Runs when this file's globals are initialised; the bool exists only to make the
    // registrations happen.
    RegisterNotReportedClass(QStringLiteral("EVhDBLockError"));
    RegisterNotReportedClass(QStringLiteral("EDacConnectionLost"));
    RegisterNotReportedClass(QStringLiteral("EDacAnswerLost"));
    RegisterNotReportedClass(QStringLiteral("EDacWaitCancelled"));
    return true;
}();

// Reads a field of the current row as text with the surrounding spaces removed.
QString Trimmed(const TCustomDADataSet* ADataSet, const char* AField) {
    return ADataSet->FieldByName(QLatin1String(AField))->AsString().trimmed();
}

TParam* Param(const TCustomDADataSet* ADataSet, const char* AName) {
    return ADataSet->ParamByName(QLatin1String(AName));
}

// The overlay that makes every connection log in with the named SQL login.
QString LoginOverlay(const QString& AUser, const QString& APassword) {
    // Example: user "app" and password "pw" give "Integrated Security=;User ID=app;Password=pw";
    // both values go in as given.
    return QStringLiteral("Integrated Security=;User ID=") + AUser + QStringLiteral(";Password=") + APassword;
}

} // namespace

// No config file, no overlay and no check for design-time program names.
TdtmAccess::TdtmAccess(QObject* AOwner) : TdtmAccess(AOwner, false, QString(), QString(), false) {}

// ApplyConfigFileLogin reads the SQL login from this file.
TdtmAccess::TdtmAccess(QObject* AOwner, const QString& AFilename)
    : TdtmAccess(AOwner, true, AFilename, QString(), false) {}

// AfterConstruction turns on override settings and applies this overlay.
TdtmAccess::TdtmAccess(QObject* AOwner, const QString& AConnectionStringOverlay, bool ARaiseProgramNameSetException)
    : TdtmAccess(AOwner, false, QString(), AConnectionStringOverlay, ARaiseProgramNameSetException) {}

// Every constructor ends here. The components must exist before AfterConstruction, because it sets
// their program names and builds the helper over two of the connections.
TdtmAccess::TdtmAccess(QObject* AOwner, bool ACreateOverride, const QString& AFilename,
                       const QString& AConnectionStringOverlay, bool ARaiseProgramNameSetException)
    : TComponent(AOwner), FCreateOverride(ACreateOverride), FConfigFilename(AFilename),
      FConnectionStringOverlay(AConnectionStringOverlay),
      FRaiseProgramNameSetException(ARaiseProgramNameSetException) {
    CreateComponents();
    AfterConstruction();
}

TdtmAccess::~TdtmAccess() {
    try {
        // Logout may run vhsp_Logout on the server; its failure is handled here so it does not
        // leave the destructor.
        Logout();
    } catch (const std::exception& error) {
        HandleException(error);
    }
    FAfterLoginEvents.clear();
    FUserAccessHelper.reset();
}

// ---- creation ----

void TdtmAccess::CreateComponents() {
    // Created first, because each connection below is handed this object.
    VhConfigInfo = new TVhConfigInfo(this);
    VhConfigInfo->SetName(QStringLiteral("VhConfigInfo"));
    auto connection = [this](const char* AName) {
        auto* database = new TVhSQLDatabase(this);
        database->SetName(QLatin1String(AName));
        database->Options()->SetProvider(QStringLiteral("SQLOLEDB.1"));
        database->SetVhConfigInfo(VhConfigInfo);
        return database;
    };
    dbEmpMast = connection("dbEmpMast");
    dbUserAccess = connection("dbUserAccess");
    dbCFG = connection("dbCFG");
    // Only the configuration connection is set not to prompt for a login.
    dbCFG->SetLoginPrompt(false);
    // The statements and routines are bound to the connections, so they come after them.
    CreateStatements();
    CreateRoutines();
}

void TdtmAccess::CreateStatements() {
    auto query = [this](const char* AName, TVhSQLDatabase* AConnection, const QString& ASQL) {
        auto* dataSet = new TVhMSQuery(this);
        dataSet->SetName(QLatin1String(AName));
        dataSet->SetConnection(AConnection);
        dataSet->SetSQL(ASQL);
        return dataSet;
    };
    // Left without text: FindUser writes the text each time it runs.
    sqlUsers_SelectAll = query("sqlUsers_SelectAll", dbEmpMast, QString());
    sqlEmpMast_Select = query("sqlEmpMast_Select", dbEmpMast,
                              QStringLiteral("SELECT\n  PERNO, SSN, FNAME, MNAME, LNAME, UNIT, RANK, NAME, "
                                             "EMPID,BADGE_NUMBER\nFROM\n  EMPMAST\nWHERE\n  PERNO = :PerNo"));
    qryFindEmployeeByUserName =
        query("qryFindEmployeeByUserName", dbEmpMast,
              QStringLiteral("SELECT\n  Users.UserName,\n  EmpMast.*\nFROM\n  Users\n  LEFT JOIN EmpMast ON "
                             "(Users.PerNo = EmpMast.PerNo)\nWHERE\n  UPPER(UserName) = UPPER(:UserName)"));
    // Only the two columns the sign-on needs: the program has no business reading password hashes.
    qryFindUserByWindowsUserName =
        query("qryFindUserByWindowsUserName", dbEmpMast,
              QStringLiteral("SELECT\n  UserName, UseWindowsAuthentication\nFROM\n  Users\nWHERE\n  "
                             "WindowsUserName = :WindowsUserName"));
    // The declared width of the user-name column, read from an empty result of it.
    qryMaxFieldLength =
        query("qryMaxFieldLength", dbEmpMast, QStringLiteral("SELECT USERNAME FROM USERS WHERE 1 = 0"));
    qryCfgAgncy = query("qryCfgAgncy", dbCFG,
                        QStringLiteral("SELECT ORG_STATEA\nFROM CFGAGNCY\nWHERE ORG_ABBREV = :AGCY_ABBREVIATION"));
    // The agency lookup only reads, so its dataset is made read-only.
    qryCfgAgncy->SetReadOnly(true);
    qryAccessV4_SelectAll = query("qryAccessV4_SelectAll", dbUserAccess, kAccessV4Sql);
    qryModules = query("qryModules", dbUserAccess, kModulesSql);
    qryCheckPassword = query("qryCheckPassword", dbEmpMast,
                             QStringLiteral("SELECT fnvh_CheckPassword (:UserName, :Password) AS Valid"));
    // Every parameter these statements have at this point is typed as string. The remaining
    // queries have no parameters in their text yet; place statements set their parameters later.
    for (TVhMSQuery* dataSet : {sqlUsers_SelectAll, sqlEmpMast_Select, qryFindEmployeeByUserName,
                                qryFindUserByWindowsUserName, qryCfgAgncy, qryCheckPassword})
        for (int i = 0; i < dataSet->ParamCount(); ++i)
            dataSet->Params(i)->SetDataType(ftString);
}

void TdtmAccess::CreateRoutines() {
    // Each routine's component name is also the stored procedure it calls, and all of them run on
    // the employee-master connection.
    auto routine = [this](const char* AName) {
        auto* proc = new TVhMSStoredProc(this);
        proc->SetName(QLatin1String(AName));
        proc->SetConnection(dbEmpMast);
        proc->SetStoredProcName(QLatin1String(AName));
        return proc;
    };
    // The parameters in the order of each routine's call form.
    vhsp_Login = routine("vhsp_Login");
    TParams& login = vhsp_Login->ParamList();
    login.CreateParam(ftInteger, QStringLiteral("RETURN_VALUE"), ptResult);
    login.CreateParam(ftString, QStringLiteral("UserName"), ptInput);
    login.CreateParam(ftString, QStringLiteral("Password"), ptInput);
    // PasswordExpired, ErrorMessage and LoginSessionKey are input/output, so DialogLogin can read
    // the server's answers from them after ExecProc.
    login.CreateParam(ftBoolean, QStringLiteral("PasswordExpired"), ptInputOutput);
    login.CreateParam(ftString, QStringLiteral("ErrorMessage"), ptInputOutput);
    login.CreateParam(ftBoolean, QStringLiteral("PrimaryLogin"), ptInput);
    login.CreateParam(ftString, QStringLiteral("ModuleName"), ptInput);
    login.CreateParam(ftString, QStringLiteral("ModuleVersion"), ptInput);
    login.CreateParam(ftString, QStringLiteral("LoginSessionKey"), ptInputOutput);

    vhsp_Logout = routine("vhsp_Logout");
    vhsp_Logout->ParamList().CreateParam(ftInteger, QStringLiteral("RETURN_VALUE"), ptResult);
    vhsp_Logout->ParamList().CreateParam(ftString, QStringLiteral("LoginSessionKey"), ptInput);

    vhsp_WriteLoginHistory = routine("vhsp_WriteLoginHistory");
    TParams& history = vhsp_WriteLoginHistory->ParamList();
    history.CreateParam(ftInteger, QStringLiteral("RETURN_VALUE"), ptResult);
    history.CreateParam(ftString, QStringLiteral("UserName"), ptInput);
    history.CreateParam(ftBoolean, QStringLiteral("Success"), ptInput);
    history.CreateParam(ftBoolean, QStringLiteral("PrimaryLogin"), ptInput);
    history.CreateParam(ftString, QStringLiteral("ModuleName"), ptInput);
    history.CreateParam(ftString, QStringLiteral("ModuleVersion"), ptInput);
    // SetUserName reads the session key back from here for a primary login.
    history.CreateParam(ftString, QStringLiteral("LoginSessionKey"), ptInputOutput);

    vhsp_CheckPasswordStrength = routine("vhsp_CheckPasswordStrength");
    TParams& strength = vhsp_CheckPasswordStrength->ParamList();
    // Unlike the other routines, this one returns a boolean: true means the password is strong
    // enough.
    strength.CreateParam(ftBoolean, QStringLiteral("RETURN_VALUE"), ptResult);
    strength.CreateParam(ftString, QStringLiteral("UserName"), ptInput);
    strength.CreateParam(ftString, QStringLiteral("Password"), ptInput);
    strength.CreateParam(ftString, QStringLiteral("ErrorMessage"), ptInputOutput);

    vhsp_ChangePassword = routine("vhsp_ChangePassword");
    TParams& change = vhsp_ChangePassword->ParamList();
    // ChangeUserPassword maps this integer to a TPasswordChange.
    change.CreateParam(ftInteger, QStringLiteral("RETURN_VALUE"), ptResult);
    change.CreateParam(ftString, QStringLiteral("UserName"), ptInput);
    change.CreateParam(ftString, QStringLiteral("OldPassword"), ptInput);
    change.CreateParam(ftString, QStringLiteral("NewPassword"), ptInput);
    change.CreateParam(ftString, QStringLiteral("ErrorMessage"), ptInputOutput);
}

void TdtmAccess::AfterConstruction() {
    // The check runs before the program names below are set; after that it would always find one.
    if (FRaiseProgramNameSetException && HasDesignTimeProgramName())
        throw Exception(QStringLiteral("One of the dmAccess.TVhSQLDatabase components has the ProgramName field "
                                       "set at Design Time.  Please remove."));
    if (!FConnectionStringOverlay.isEmpty()) {
        // A connection-string overlay given to the constructor replaces the site settings through
        // override mode.
        VhConfigInfo->SetOverrideSettings(true);
        VhConfigInfo->SetConnectionStringOverlay(FConnectionStringOverlay);
    }
    dbCFG->SetProgramName(QStringLiteral("Cfg"));
    dbEmpMast->SetProgramName(QStringLiteral("EmpMast"));
    dbUserAccess->SetProgramName(QStringLiteral("UserAccess"));
    // FileVersion of this file becomes the ModuleVersion sent with each login.
    RzVersionInfo.SetFilePath(os::ProgramFileName());
    FAfterLoginEvents.clear();
    FCanViewJuvenileInfo = false;
    // The helper is created only in ReadSiteSettings, so access-level calls work only after
    // construction has finished.
    ApplyConfigFileLogin();
    ReadSiteSettings();
    xsUsersSql = kUsersSql;
}

bool TdtmAccess::HasDesignTimeProgramName() const {
    // Looks only at direct children, which is where CreateComponents puts the connections.
    for (const TVhSQLDatabase* database : findChildren<TVhSQLDatabase*>(Qt::FindDirectChildrenOnly))
        if (!database->ProgramName().isEmpty())
            return true;
    return false;
}

void TdtmAccess::ApplyConfigFileLogin() {
    // Only the config-file constructor sets FCreateOverride.
    if (!FCreateOverride)
        return;
    const TIniFileReader config = TIniFileReader::FromFile(FConfigFilename);
    QString user = config.ReadString(QStringLiteral("SQL"), QStringLiteral("Username"), QString());
    QString password = config.ReadString(QStringLiteral("SQL"), QStringLiteral("Password"), QString());
    // Example: the file has a Username but no Password, so the site's default pair is read
    // instead. If the site's DefaultUsername is set and its DefaultPassword is empty, the overlay
    // is still applied with an empty password, because only the user is tested.
    if (user.isEmpty() || password.isEmpty()) {
        // The default login is the site's to give, beside its own connection string.
        const TIniFileReader site = TIniFileReader::FromFile(VhConfigInfo->VarnholtIni());
        user = site.ReadString(QStringLiteral("SQL"), QStringLiteral("DefaultUsername"), QString());
        password = site.ReadString(QStringLiteral("SQL"), QStringLiteral("DefaultPassword"), QString());
        // Without one the connections log in as the site's connection string says.
        if (user.isEmpty())
            return;
    }
    VhConfigInfo->SetConnectionStringOverlay(LoginOverlay(user, password));
}

void TdtmAccess::ReadSiteSettings() {
    const TIniFileReader site = TIniFileReader::FromFile(VhConfigInfo->VarnholtIni());
    // The stored user and password are cleared whenever the site settings are read.
    FUserName.clear();
    FPassword.clear();
    const QString section = QStringLiteral("UserAccess");
    // Defaults when the site file does not set them: all-agency access on, Windows authentication
    // off, permission caching on.
    FAllowAllAgencyAccess = site.ReadBool(section, QStringLiteral("AllowAllAgencyAccess"), true);
    FUseWindowsAuthentication = site.ReadBool(section, QStringLiteral("UseWindowsAuthentication"), false);
    if (site.ReadBool(section, QStringLiteral("PermissionCaching"), true))
        FUserAccessHelper = std::make_unique<TUserAccessCachingHelper>(dbEmpMast, dbUserAccess);
    else
        FUserAccessHelper = std::make_unique<TUserAccessHelper>(dbEmpMast, dbUserAccess);
}

// ---- login and logout ----

QString TdtmAccess::Login(const QString& ADialogCaption, bool APrimaryLogin) {
    // Returns the name that signed on, or empty when the user cancels or an error is handled.
    QString result;
    try {
        // The Windows name is read before Logout, which touches only this module's user state.
        const QString windowsName = GetWindowsUserName();
        bool needDialog = true;
        bool loggedIn = false;
        // A primary login first ends the previous user's session.
        if (APrimaryLogin)
            Logout();
        // Sign-on through the Windows account is tried only for a primary login, with the site
        // setting on and a known account name.
        if (APrimaryLogin && FUseWindowsAuthentication && !windowsName.isEmpty()) {
            ReopenWithParams(qryFindUserByWindowsUserName, QStringLiteral("WindowsUserName"), windowsName);
            if (!qryFindUserByWindowsUserName->IsEmpty()) {
                // No matching row, or a row whose flag is false, falls through to the dialog.
                needDialog = !qryFindUserByWindowsUserName->FieldByName(QStringLiteral("UseWindowsAuthentication"))
                                  ->AsBoolean();
                if (!needDialog) {
                    result = qryFindUserByWindowsUserName->FieldByName(QStringLiteral("UserName"))->AsString();
                    // With APrimaryLogin false, SetUserName writes a successful login history row
                    // and sets the user, but keeps no session key.
                    SetUserName(result, false);
                    loggedIn = true;
                }
            }
            qryFindUserByWindowsUserName->Close();
        }
        if (needDialog)
            loggedIn = DialogLogin(ADialogCaption, APrimaryLogin, result);
        if (loggedIn)
            AfterLogin();
    } catch (const std::exception& error) {
        // The caller gets an empty name whenever an error ends the login.
        result.clear();
        // A primary login that failed leaves nobody logged in, and no session open.
        if (APrimaryLogin)
            ForgetFailedLogin();
        HandleException(error);
    }
    return result;
}

// Runs while another failure is being handled, so a failure to end the session is swallowed.
void TdtmAccess::ForgetFailedLogin() noexcept {
    EndUnfinishedSession(FLoginSessionKey);
    FLoginSessionKey.clear();
    Logout(); // without a session it only forgets the user
}

bool TdtmAccess::DialogLogin(const QString& ADialogCaption, bool APrimaryLogin, QString& AName) {
    // The declared width of the user-name column, read once for all attempts of this login.
    const int maxLength = MaxUserNameLength();
    for (;;) {
        QString typedName;
        QString password;
        bool requestChange = false;
        // Cancelling the dialog returns false and leaves AName untouched.
        if (!ShowLoginDialog(ADialogCaption, true, typedName, password, requestChange))
            return false;
        // Example: with a width of 20, a 25-character typed name keeps its first 20 characters; a
        // width of 0 or less uses the name as typed.
        const QString name = maxLength > 0 ? LeftStr(typedName, maxLength) : typedName;
        SetModuleParams(vhsp_Login, name, APrimaryLogin);
        // The password is sent sealed and is cleared from the parameter once the call returns.
        WithPassword(vhsp_Login, {{"Password", password}}, [this] { vhsp_Login->ExecProc(); });
        // A result of 0 is a refused login: the server's message shows for 5 seconds and the
        // dialog opens again.
        if (Param(vhsp_Login, "RETURN_VALUE")->AsInteger() == 0) {
            ShowTimedMessage(QStringLiteral("Invalid Login Attempt"), Param(vhsp_Login, "ErrorMessage")->AsString(),
                             5);
            continue;
        }
        // The session the server opened for this login must not outlive it.
        const QString sessionKey = Param(vhsp_Login, "LoginSessionKey")->AsString();
        bool loggedIn = true;
        try {
            // An expired password forces the change dialog with an explanation; a change the user
            // asked for shows it without one.
            if (Param(vhsp_Login, "PasswordExpired")->AsBoolean())
                loggedIn = ShowChangePasswordDialog(name, false, kExpiredMessage, password);
            else if (requestChange)
                loggedIn = ShowChangePasswordDialog(name, false, QString(), password);
        } catch (const std::exception&) {
            EndUnfinishedSession(sessionKey);
            throw;
        }
        if (!loggedIn) {
            // A declined password change ends the server session, and any error from ending it
            // reaches the caller.
            EndSession(sessionKey);
            return false;
        }
        // A secondary login only reports the name; the user and session of the primary login stay.
        if (APrimaryLogin) {
            FUserName = name;
            SetDacSessionUser(FUserName);
            FPassword = password;
            FLoginSessionKey = sessionKey;
        }
        AName = name;
        return true;
    }
}

// vhsp_Login and vhsp_WriteLoginHistory both take these four parameters.
void TdtmAccess::SetModuleParams(TCustomDADataSet* ARoutine, const QString& AUserName, bool APrimaryLogin) {
    Param(ARoutine, "UserName")->SetAsString(AUserName);
    Param(ARoutine, "PrimaryLogin")->SetAsBoolean(APrimaryLogin);
    Param(ARoutine, "ModuleName")->SetAsString(os::ProgramName());
    Param(ARoutine, "ModuleVersion")->SetAsString(RzVersionInfo.FileVersion());
}

int TdtmAccess::MaxUserNameLength() {
    // The query returns no rows, but once it is opened its field carries the column's declared
    // size.
    qryMaxFieldLength->Close();
    qryMaxFieldLength->Open();
    const int length = qryMaxFieldLength->Fields(0)->Size();
    qryMaxFieldLength->Close();
    return length;
}

void TdtmAccess::AfterLogin() {
    // The user's primary agency comes first; a user without one gets the site's primary agency.
    xsAgencyAbbrev = GetUserPrimaryAgency(FUserName).trimmed();
    if (xsAgencyAbbrev.isEmpty())
        xsAgencyAbbrev = GetPrimaryAgency();
    ErrorReportIdentity().LoginName = FUserName;
    ErrorReportIdentity().AgencyName = GetAgencyNameFromAbrev(xsAgencyAbbrev);
    // The custom fields use the agency abbreviation and the agency name set above, so they are
    // built after them.
    GetCustomFieldValuePairs();
    // The juvenile flag is set before the handlers run, so they see the new user's value.
    UpdateCanViewJuvenileInfo();
    DoAfterLoginEvents();
}

void TdtmAccess::SetUserName(const QString& ACommandLineLoginName, bool APrimaryLogin) {
    if (APrimaryLogin)
        Logout();
    // An empty name stops here; after a primary call, nobody is then logged in.
    if (ACommandLineLoginName.isEmpty())
        return;
    // Records the login in history as successful, which for a primary login also opens the server
    // session.
    SetModuleParams(vhsp_WriteLoginHistory, ACommandLineLoginName, APrimaryLogin);
    Param(vhsp_WriteLoginHistory, "Success")->SetAsBoolean(true);
    vhsp_WriteLoginHistory->ExecProc();
    if (APrimaryLogin)
        FLoginSessionKey = Param(vhsp_WriteLoginHistory, "LoginSessionKey")->AsString();
    FUserName = ACommandLineLoginName;
    SetDacSessionUser(FUserName);
    // No password is known for this kind of sign-on.
    FPassword.clear();
    UpdateCanViewJuvenileInfo();
    DoAfterLoginEvents();
}

void TdtmAccess::EndSession(const QString& AKey) {
    // An empty key makes no server call, so calling Logout again with no session is harmless.
    if (AKey.isEmpty())
        return;
    Param(vhsp_Logout, "LoginSessionKey")->SetAsString(AKey);
    vhsp_Logout->ExecProc();
}

void TdtmAccess::EndUnfinishedSession(const QString& AKey) noexcept {
    try {
        EndSession(AKey);
    } catch (const std::exception&) {
        // The failure that ended the login is the one to report; this one most likely shares its cause.
    }
}

void TdtmAccess::Logout() {
    // Clearing FTelephone makes Telephone read the number again for the next user.
    EndSession(FLoginSessionKey);
    FLoginSessionKey.clear();
    FUserName.clear();
    SetDacSessionUser(FUserName);
    FPassword.clear();
    FTelephone.clear();
    FCanViewJuvenileInfo = false;
}

void TdtmAccess::AddAfterLoginEvent(TNotifyEvent AAfterLoginEvent) {
    // Handlers are kept until the destructor; the same handler added twice runs twice.
    FAfterLoginEvents.append(std::move(AAfterLoginEvent));
}

void TdtmAccess::DoAfterLoginEvents() {
    // Handlers run in the order they were added, and empty ones are skipped.
    for (const TNotifyEvent& handler : FAfterLoginEvents)
        if (handler)
            handler(this);
}

void TdtmAccess::GetCustomFieldValuePairs() {
    TErrorReportIdentity& identity = ErrorReportIdentity();
    // Names and values pair by position, six each, so both lists must change together.
    identity.FieldNames = {QStringLiteral("VHPerNo"),      QStringLiteral("VHUserName"),
                           QStringLiteral("VHFullName"),   QStringLiteral("VHAgencyName"),
                           QStringLiteral("VHAgencyAbbrev"), QStringLiteral("VHState")};
    identity.FieldValues = {GetLoginPERNO(FUserName),    FUserName,      GetUserLongName(FUserName, false),
                            identity.AgencyName, xsAgencyAbbrev, GetPrimaryAgencyState(xsAgencyAbbrev)};
    PublishCustomFields();
}

// ---- identity ----

bool TdtmAccess::FindUser(const QString& AValue, bool AByPerNo) {
    sqlUsers_SelectAll->Close();
    // Example: a search by personnel number produces the users SQL followed by a line reading
    // "where PERNO = :PerNo". The dataset is left open for the caller to read and close.
    sqlUsers_SelectAll->SetSQL(xsUsersSql + u'\n' + (AByPerNo ? kByPerNo : kByUserName));
    sqlUsers_SelectAll->Params(0)->SetAsString(AValue);
    sqlUsers_SelectAll->Open();
    return !sqlUsers_SelectAll->IsEmpty();
}

QString TdtmAccess::EmployeeValue(const QString& sLoginName,
                                  const std::function<QString(TCustomDADataSet*)>& AValue) {
    QString result;
    if (FindUser(sLoginName)) {
        sqlEmpMast_Select->Close();
        Param(sqlEmpMast_Select, "PerNo")->SetAsString(Trimmed(sqlUsers_SelectAll, "PERNO"));
        sqlEmpMast_Select->Open();
        if (!sqlEmpMast_Select->IsEmpty())
            result = AValue(sqlEmpMast_Select);
    }
    // The users dataset is closed whether or not a user was found; the employee dataset stays
    // open.
    sqlUsers_SelectAll->Close();
    return result;
}

bool TdtmAccess::CheckUserExists(const QString& sLoginName) {
    return FindUser(sLoginName);
}

QString TdtmAccess::GetLoginName(const QString& sPerno) {
    const QString name =
        FindUser(sPerno, true) ? sqlUsers_SelectAll->FieldByName(QStringLiteral("USERNAME"))->AsString() : QString();
    sqlUsers_SelectAll->Close();
    return name;
}

QString TdtmAccess::GetLoginOFFNAME(const QString& sLoginName) {
    return EmployeeValue(sLoginName, [](TCustomDADataSet* AEmployee) { return Trimmed(AEmployee, "NAME"); });
}

QString TdtmAccess::GetLoginOFFRANK(const QString& sLoginName) {
    return EmployeeValue(sLoginName, [](TCustomDADataSet* AEmployee) { return Trimmed(AEmployee, "RANK"); });
}

QString TdtmAccess::GetLoginRank(const QString& sLoginName) {
    return GetLoginOFFRANK(sLoginName);
}

QString TdtmAccess::GetLoginSSN(const QString& sLoginName) {
    return EmployeeValue(sLoginName, [](TCustomDADataSet* AEmployee) { return Trimmed(AEmployee, "SSN"); });
}

QString TdtmAccess::GetUserUnit(const QString& sLoginName) {
    return EmployeeValue(sLoginName, [](TCustomDADataSet* AEmployee) { return Trimmed(AEmployee, "UNIT"); });
}

QString TdtmAccess::GetLoginOFFBADGE(const QString& sLoginName) {
    return EmployeeValue(sLoginName, [](TCustomDADataSet* AEmployee) {
        // Example: EMPID "123" and badge "45" give "123/45"; with both empty the result is "/".
        return Trimmed(AEmployee, "EMPID") + u'/' + Trimmed(AEmployee, "BADGE_NUMBER");
    });
}

QString TdtmAccess::GetUserLongName(const QString& sLoginName, bool bLastNameFirst) {
    return EmployeeValue(sLoginName, [bLastNameFirst](TCustomDADataSet* AEmployee) {
        const QString first = Trimmed(AEmployee, "FNAME");
        const QString middle = Trimmed(AEmployee, "MNAME");
        const QString last = Trimmed(AEmployee, "LNAME");
        // Example: "John", "Q", "Smith" give "Smith, John Q" or "John Q Smith"; without a middle
        // name they give "Smith, John" or "John Smith".
        if (bLastNameFirst)
            return middle.isEmpty() ? last + QStringLiteral(", ") + first
                                    : last + QStringLiteral(", ") + first + u' ' + middle;
        return middle.isEmpty() ? first + u' ' + last : first + u' ' + middle + u' ' + last;
    });
}

QString TdtmAccess::GetLoginPERNO(const QString& ALoginName) {
    // Normalising the name lets " jdoe " and "JDOE" share one query, and one cache entry in the
    // caching helper.
    return FUserAccessHelper->GetLoginPerNo(ALoginName.trimmed().toUpper());
}

QString TdtmAccess::GetEmployeeNameByPerNo(const QString& APerNo) {
    // Returned as stored, without trimming.
    return GetSQLValue(dbEmpMast, QStringLiteral("SELECT Name FROM EmpMast WHERE PerNo = :PerNo LIMIT 1"), {APerNo})
        .toString();
}

QString TdtmAccess::Telephone() {
    // COALESCE turns "no row" into an empty string. An empty number is not cached, so it is
    // queried again on each call until Logout clears it.
    if (FTelephone.isEmpty())
        FTelephone = GetSQLValue(dbEmpMast,
                                 QStringLiteral("SELECT COALESCE((SELECT Office_No FROM EmpMast JOIN Users ON "
                                                "Users.PerNo = EmpMast.PerNo WHERE UPPER(UserName) = "
                                                "UPPER(:UserName)), '')"),
                                 {FUserName})
                         .toString();
    return FTelephone;
}

QString TdtmAccess::GetUserPrimaryAgency(const QString& sUserName) {
    if (sUserName.trimmed().isEmpty())
        return QString();
    ReopenWithParams(qryFindEmployeeByUserName, QStringLiteral("UserName"), sUserName);
    const QString agency =
        qryFindEmployeeByUserName->IsEmpty() ? QString() : Trimmed(qryFindEmployeeByUserName, "PrimaryAgency");
    qryFindEmployeeByUserName->Close();
    return agency;
}

QString TdtmAccess::GetPrimaryAgency() {
    try {
        return GetSQLValue(dbCFG, QStringLiteral("SELECT ORG_ABBREV FROM CFGAGNCY WHERE \"PRIMARY\" = TRUE"))
            .toString()
            .trimmed();
    } catch (const std::exception&) {
        // A failed query yields no agency, so AfterLogin can still finish.
        return QString();
    }
}

QString TdtmAccess::GetAgencyNameFromAbrev(const QString& sAgencyAbrev) {
    try {
        return GetSQLValue(dbCFG, QStringLiteral("SELECT ORG FROM CFGAGNCY WHERE ORG_ABBREV = :Abbrev"),
                           {sAgencyAbrev})
            .toString()
            .trimmed();
    } catch (const std::exception&) {
        return QString();
    }
}

QString TdtmAccess::GetPrimaryAgencyState(const QString& sAgencyAbbrev) {
    if (sAgencyAbbrev.trimmed().isEmpty())
        return QString();
    ReopenWithParams(qryCfgAgncy, QStringLiteral("AGCY_ABBREVIATION"), sAgencyAbbrev);
    const QString state = qryCfgAgncy->IsEmpty() ? QString() : Trimmed(qryCfgAgncy, "ORG_STATEA");
    qryCfgAgncy->Close();
    return state;
}

QString TdtmAccess::GetWindowsUserName() {
    // An account without a name must not sign on as a user whose logon name is its number.
    return os::LogonAccountName().left(30);
}

QString TdtmAccess::GetLibPath() const {
    return VhConfigInfo->LibPath();
}

// ---- access levels ----

QString TdtmAccess::GetAccessLevelByPerNo(const QString& APerNo, const QString& ASuite, const QString& AModule,
                                          const QString& ASection) {
    // Example: " kxr " becomes "KXR", so the query and the cache key always see one form.
    return FUserAccessHelper->GetAccessLevelByPerNo(APerNo.trimmed().toUpper(), ASuite.trimmed().toUpper(),
                                                    AModule.trimmed().toUpper(), ASection.trimmed().toUpper());
}

QString TdtmAccess::GetAccessLevel(const QString& ALoginName, const QString& ASuite, const QString& AModule,
                                   const QString& ASection) {
    // An empty login name gets no access without any query. An unknown name gives an empty
    // personnel number, which the helper also answers with "XX".
    if (ALoginName.isEmpty())
        return kNoAccess;
    return GetAccessLevelByPerNo(GetLoginPERNO(ALoginName), ASuite, AModule, ASection);
}

QString TdtmAccess::GetAccessLevelByAgency(const QString& sLoginName, const QString& sSuite, const QString& sModule,
                                           const QString& sSection, const QString& sAgency) {
    const QString primaryAgency = GetUserPrimaryAgency(sLoginName);
    const QString level = GetAccessLevel(sLoginName, sSuite, sModule, sSection);
    // The level stands as it is when all-agency access is on, when the agency matches the user's
    // primary agency ignoring case, or when no agency is given.
    if (FAllowAllAgencyAccess || sAgency.compare(primaryAgency, Qt::CaseInsensitive) == 0 ||
        sAgency.trimmed().isEmpty())
        return level;
    // Example: setting off, primary agency "ABC", asked for "XYZ", stored level "FA": the answer
    // is "LA", while "XX" stays "XX".
    return level == kNoAccess ? kNoAccess : QStringLiteral("LA");
}

QString TdtmAccess::GetAccessLevelByReportNumber(const QString& sLoginName, const QString& sSuite,
                                                 const QString& sModule, const QString& sSection,
                                                 const QString& sReportNumber) {
    // A blank report number skips the agency check.
    if (sReportNumber.trimmed().isEmpty())
        return GetAccessLevel(sLoginName, sSuite, sModule, sSection);
    return GetAccessLevelByAgency(sLoginName, sSuite, sModule, sSection, ReportNumberPrefix(sReportNumber));
}

void TdtmAccess::UpdateCanViewJuvenileInfo() {
    // True only for an exact "FA" at suite KXR, module ALL_APPS, section VIEWJUV; any other level,
    // or no user, gives false.
    FCanViewJuvenileInfo = GetAccessLevel(FUserName, QStringLiteral("KXR"), QStringLiteral("ALL_APPS"),
                                          QStringLiteral("VIEWJUV")) == QStringLiteral("FA");
}

void TdtmAccess::ExecPlaceStatement(TVhMSQuery* AQuery, const QString& ASQL,
                                    const QList<QPair<QString, QString>>& AValues) {
    AQuery->Close();
    AQuery->SetSQL(ASQL);
    for (const auto& [name, value] : AValues)
        AQuery->ParamByName(name)->SetAsString(value);
}

void TdtmAccess::AddAccessLevel(const QString& sSuite, const QString& sModule, const QString& sSection,
                                const QString& sLevel, const QString& sModuleDesc, const QString& sSectionDesc,
                                const QString& sLevelDesc) {
    // Puts the default text back even when the insert throws, so later users of qryModules see the
    // plain table.
    const auto restore = qScopeGuard([this] {
        qryModules->Close();
        qryModules->SetSQL(kModulesSql);
    });
    ExecPlaceStatement(qryModules,
                       QStringLiteral("SELECT SUITE, MODULE, SECTION, LEVEL, MODULEDESC, SECTIONDESC, LEVELDESC, "
                                      "AVAILABLE, UNIQUEKEY FROM UAMODULES") +
                           kPlaceFilter + QStringLiteral(" AND LEVEL = :Level"),
                       {{QStringLiteral("Suite"), sSuite},
                        {QStringLiteral("Module"), sModule},
                        {QStringLiteral("Section"), sSection},
                        {QStringLiteral("Level"), sLevel}});
    qryModules->Open();
    // An existing row for this place and level is left unchanged, descriptions included.
    if (!qryModules->IsEmpty())
        return;
    qryModules->Append();
    const QPair<const char*, QString> values[] = {
        {"SUITE", sSuite},           {"MODULE", sModule},       {"SECTION", sSection},
        {"LEVEL", sLevel},           {"MODULEDESC", sModuleDesc}, {"SECTIONDESC", sSectionDesc},
        {"LEVELDESC", sLevelDesc},   {"UNIQUEKEY", NewUniqueKey()}};
    for (const auto& [field, value] : values)
        qryModules->FieldByName(QLatin1String(field))->SetAsString(value);
    qryModules->FieldByName(QStringLiteral("AVAILABLE"))->SetAsBoolean(true);
    qryModules->Post();
}

void TdtmAccess::DeleteAccessLevel(const QString& sSuite, const QString& sModule, const QString& sSection,
                                   const QString& sLevel) {
    const auto restore = qScopeGuard([this] {
        qryModules->Close();
        qryModules->SetSQL(kModulesSql);
    });
    const QList<QPair<QString, QString>> place{{QStringLiteral("Suite"), sSuite},
                                               {QStringLiteral("Module"), sModule},
                                               {QStringLiteral("Section"), sSection},
                                               {QStringLiteral("Level"), sLevel}};
    // The level's definition is deleted first, then every grant of it, using the same four values.
    for (const char* table : {"UAMODULES", "ACCESSv4"}) {
        ExecPlaceStatement(qryModules,
                           QStringLiteral("DELETE FROM ") + QLatin1String(table) + kPlaceFilter +
                               QStringLiteral(" AND LEVEL = :Level"),
                           place);
        qryModules->ExecSQL();
    }
}

void TdtmAccess::AddUserAccess(const QString& sSuite, const QString& sModule, const QString& sSection,
                               const QString& sLevel, const QString& sPerno) {
    // Puts the default text back even when the update throws.
    const auto restore = qScopeGuard([this] {
        qryAccessV4_SelectAll->Close();
        qryAccessV4_SelectAll->SetSQL(kAccessV4Sql);
    });
    ExecPlaceStatement(qryAccessV4_SelectAll,
                       QStringLiteral("SELECT SUITE, MODULE, SECTION, LEVEL, PERNO, UNIQUEKEY FROM ACCESSv4") +
                           kPlaceFilter + QStringLiteral(" AND PERNO = :PerNo"),
                       {{QStringLiteral("Suite"), sSuite},
                        {QStringLiteral("Module"), sModule},
                        {QStringLiteral("Section"), sSection},
                        {QStringLiteral("PerNo"), sPerno}});
    qryAccessV4_SelectAll->Open();
    // Keeps one grant per person and place: a new row is appended when none exists, otherwise the
    // first row found has its LEVEL replaced.
    if (qryAccessV4_SelectAll->IsEmpty()) {
        qryAccessV4_SelectAll->Append();
        const QPair<const char*, QString> values[] = {{"SUITE", sSuite}, {"MODULE", sModule},
                                                      {"SECTION", sSection}, {"PERNO", sPerno},
                                                      {"UNIQUEKEY", NewUniqueKey()}};
        for (const auto& [field, value] : values)
            qryAccessV4_SelectAll->FieldByName(QLatin1String(field))->SetAsString(value);
    } else {
        qryAccessV4_SelectAll->First();
        qryAccessV4_SelectAll->Edit();
    }
    qryAccessV4_SelectAll->FieldByName(QStringLiteral("LEVEL"))->SetAsString(sLevel);
    qryAccessV4_SelectAll->Post();
}

// ---- passwords ----

void TdtmAccess::WithPassword(TCustomDADataSet* AStatement, const QList<QPair<const char*, QString>>& APasswords,
                              const std::function<void()>& ARun) {
    // Sets each named parameter to the password sealed against dbEmpMast, runs ARun, and clears
    // those parameters afterwards.
    QList<TParam*> params;
    // The sealed passwords stay in the statement no longer than the call.
    const auto forget = qScopeGuard([&params] {
        for (TParam* param : params)
            param->Clear();
    });
    for (const auto& [name, password] : APasswords) {
        // The parameter is listed before it is set, so the guard clears it even when sealing
        // throws.
        params.append(Param(AStatement, name));
        params.last()->SetAsString(SealForServer(*dbEmpMast, password));
    }
    ARun();
}

bool TdtmAccess::CheckUserPassWord(const QString& sLoginName, const QString& sPassWord) {
    qryCheckPassword->Close();
    Param(qryCheckPassword, "UserName")->SetAsString(sLoginName);
    // The check counts toward the lockout: it runs where it may write.
    dbEmpMast->StartTransaction();
    try {
        WithPassword(qryCheckPassword, {{"Password", sPassWord}}, [this] { qryCheckPassword->Open(); });
        // Valid is read before the query is closed.
        const bool valid = qryCheckPassword->FieldByName(QStringLiteral("Valid"))->AsBoolean();
        qryCheckPassword->Close();
        dbEmpMast->Commit();
        return valid;
    } catch (...) {
        qryCheckPassword->Close();
        if (dbEmpMast->InTransaction())
            dbEmpMast->Rollback();
        throw;
    }
}

bool TdtmAccess::CheckPasswordStrength(const QString& LoginName, const QString& NewPassword, QString& ErrorMessage) {
    // Cleared first, so a true result always comes with an empty message.
    ErrorMessage.clear();
    Param(vhsp_CheckPasswordStrength, "UserName")->SetAsString(LoginName);
    WithPassword(vhsp_CheckPasswordStrength, {{"Password", NewPassword}},
                 [this] { vhsp_CheckPasswordStrength->ExecProc(); });
    if (Param(vhsp_CheckPasswordStrength, "RETURN_VALUE")->AsBoolean())
        return true;
    ErrorMessage = Param(vhsp_CheckPasswordStrength, "ErrorMessage")->AsString();
    return false;
}

TPasswordChange TdtmAccess::ChangeUserPassword(const QString& LoginName, const QString& OldPassword,
                                               const QString& NewPassword, QString& ErrorMessage) {
    Param(vhsp_ChangePassword, "UserName")->SetAsString(LoginName);
    WithPassword(vhsp_ChangePassword, {{"OldPassword", OldPassword}, {"NewPassword", NewPassword}},
                 [this] { vhsp_ChangePassword->ExecProc(); });
    // The message is taken whatever the outcome.
    ErrorMessage = Param(vhsp_ChangePassword, "ErrorMessage")->AsString();
    // Example: 1 is Changed, 0 NewPasswordRefused, -2 AccountLocked; any other value, such as -1,
    // becomes OldPasswordWrong.
    switch (Param(vhsp_ChangePassword, "RETURN_VALUE")->AsInteger()) {
    case 1:
        return TPasswordChange::Changed;
    case 0:
        return TPasswordChange::NewPasswordRefused;
    case -2:
        return TPasswordChange::AccountLocked;
    default:
        return TPasswordChange::OldPasswordWrong;
    }
}
