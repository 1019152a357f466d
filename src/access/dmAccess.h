#pragma once

#include "db/VhMSAccess.h"
#include "platform/core/Component.h"
#include "platform/os/VersionInfo.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class TUserAccessHelper;
class TVhConfigInfo;
class TVhSQLDatabase;

// What a change of password came to.
enum class TPasswordChange { Changed, NewPasswordRefused, OldPasswordWrong, AccountLocked };

// A handler run after every login, with the access module as sender.
using TNotifyEvent = std::function<void(QObject* Sender)>;

// The access data module: who the program's user is. It logs a user in
// (operating-system sign-on or the login dialog against the server's login
// routine, with the forced or requested password change), remembers the user
// and the server session, answers identity and access-level questions about
// any user, keeps the user's identity for error reports, and ends the session
// when it logs out or is destroyed.
class TdtmAccess : public TComponent {
    Q_OBJECT
public:
    explicit TdtmAccess(QObject* AOwner = nullptr);
    // The connections log in with the named login of section "SQL" of AFilename.
    TdtmAccess(QObject* AOwner, const QString& AFilename);
    // AConnectionStringOverlay is laid over every connection string; with
    // ARaiseProgramNameSetException a connection named before creation is refused.
    TdtmAccess(QObject* AOwner, const QString& AConnectionStringOverlay, bool ARaiseProgramNameSetException);
    ~TdtmAccess() override;

    // Name of the logged-in user; empty when nobody is logged in.
    QString UserName() const { return FUserName; }
    QString xsUserName() const { return FUserName; }
    // The password typed at the primary login; empty after a login without one.
    QString Password() const { return FPassword; }
    // The logged-in user's office telephone, asked once per login.
    QString Telephone();
    bool CanViewJuvenileInfo() const { return FCanViewJuvenileInfo; }
    bool AllowAllAgencyAccess() const { return FAllowAllAgencyAccess; }
    bool UseWindowsAuthentication() const { return FUseWindowsAuthentication; }
    QString LibPath() const { return GetLibPath(); }
    // The server session of the current primary login; empty when there is none.
    QString LoginSessionKey() const { return FLoginSessionKey; }
    // Agency abbreviation of the logged-in user, set by each successful login.
    QString xsAgencyAbbrev;

    // Logs a user in and returns the name; empty when nobody logged in. A
    // primary login replaces the current user; any other only checks one.
    // Errors are reported here and give an empty result.
    QString Login(const QString& ADialogCaption, bool APrimaryLogin);
    void Logout();
    // Makes the named user the logged-in user, without a password.
    void SetUserName(const QString& ACommandLineLoginName, bool APrimaryLogin);
    void AddAfterLoginEvent(TNotifyEvent AAfterLoginEvent);
    // Refills the error reports' custom fields from the logged-in user.
    void GetCustomFieldValuePairs();

    // Identity lookups by user name (compared without regard to letter case):
    // empty when the user or the employee is not found.
    QString GetLoginPERNO(const QString& ALoginName);
    QString GetLoginName(const QString& sPerno);
    QString GetLoginOFFNAME(const QString& sLoginName);
    QString GetLoginOFFRANK(const QString& sLoginName);
    QString GetLoginRank(const QString& sLoginName);
    QString GetLoginSSN(const QString& sLoginName);
    QString GetUserUnit(const QString& sLoginName);
    // Employee number and badge number joined by "/".
    QString GetLoginOFFBADGE(const QString& sLoginName);
    // "DOE, JOHN Q" with bLastNameFirst, else "JOHN Q DOE".
    QString GetUserLongName(const QString& sLoginName, bool bLastNameFirst);
    QString GetEmployeeNameByPerNo(const QString& APerNo);
    bool CheckUserExists(const QString& sLoginName);
    QString GetUserPrimaryAgency(const QString& sUserName);
    // The installation's primary agency; empty also after an error.
    QString GetPrimaryAgency();
    // The agency's name; empty also after an error.
    QString GetAgencyNameFromAbrev(const QString& sAgencyAbrev);
    QString GetPrimaryAgencyState(const QString& sAgencyAbbrev);
    // The operating-system logon name of the user running the program, at most 30
    // characters; empty when the account has no name.
    QString GetWindowsUserName();
    QString GetLibPath() const;

    // Access levels: "XX" is no access, also for a missing user, person or grant.
    QString GetAccessLevel(const QString& ALoginName, const QString& ASuite, const QString& AModule,
                           const QString& ASection);
    QString GetAccessLevelByPerNo(const QString& APerNo, const QString& ASuite, const QString& AModule,
                                  const QString& ASection);
    // For a record of sAgency: "LA" when the user may use other agencies' records
    // only partly (the site setting refuses all-agency access).
    QString GetAccessLevelByAgency(const QString& sLoginName, const QString& sSuite, const QString& sModule,
                                   const QString& sSection, const QString& sAgency);
    // For a record whose report number starts with its agency's abbreviation.
    QString GetAccessLevelByReportNumber(const QString& sLoginName, const QString& sSuite, const QString& sModule,
                                         const QString& sSection, const QString& sReportNumber);
    // Adds a level to the catalog unless it is there.
    void AddAccessLevel(const QString& sSuite, const QString& sModule, const QString& sSection, const QString& sLevel,
                        const QString& sModuleDesc, const QString& sSectionDesc, const QString& sLevelDesc);
    // Removes a level from the catalog and every grant of it at that place.
    void DeleteAccessLevel(const QString& sSuite, const QString& sModule, const QString& sSection,
                           const QString& sLevel);
    // Gives the person the level at the place, replacing the grant there.
    void AddUserAccess(const QString& sSuite, const QString& sModule, const QString& sSection, const QString& sLevel,
                       const QString& sPerno);
    void UpdateCanViewJuvenileInfo();

    // Passwords, judged and stored by the server. Proving a password counts
    // toward the lockout as a login does.
    bool CheckUserPassWord(const QString& sLoginName, const QString& sPassWord);
    bool CheckPasswordStrength(const QString& LoginName, const QString& NewPassword, QString& ErrorMessage);
    // Stores a new password once the old one is proved; otherwise ErrorMessage says why.
    TPasswordChange ChangeUserPassword(const QString& LoginName, const QString& OldPassword,
                                       const QString& NewPassword, QString& ErrorMessage);

    TVhConfigInfo* VhConfigInfo;
    TVhSQLDatabase* dbEmpMast;
    TVhSQLDatabase* dbUserAccess;
    TVhSQLDatabase* dbCFG;
    TVhMSQuery* sqlUsers_SelectAll;
    TVhMSQuery* sqlEmpMast_Select;
    TVhMSQuery* qryFindEmployeeByUserName;
    TVhMSQuery* qryFindUserByWindowsUserName;
    TVhMSQuery* qryMaxFieldLength;
    TVhMSQuery* qryCfgAgncy;
    TVhMSQuery* qryAccessV4_SelectAll;
    TVhMSQuery* qryModules;
    TVhMSQuery* qryCheckPassword;
    TVhMSStoredProc* vhsp_Login;
    TVhMSStoredProc* vhsp_Logout;
    TVhMSStoredProc* vhsp_WriteLoginHistory;
    TVhMSStoredProc* vhsp_CheckPasswordStrength;
    TVhMSStoredProc* vhsp_ChangePassword;

protected:
    QString FUserName;

private:
    TdtmAccess(QObject* AOwner, bool ACreateOverride, const QString& AFilename,
               const QString& AConnectionStringOverlay, bool ARaiseProgramNameSetException);
    void CreateComponents();
    void CreateStatements();
    void CreateRoutines();
    void AfterConstruction();
    bool HasDesignTimeProgramName() const;
    void ApplyConfigFileLogin();
    void ReadSiteSettings();

    // The dialog login; true with the name in AName when a user logged in.
    bool DialogLogin(const QString& ADialogCaption, bool APrimaryLogin, QString& AName);
    void SetModuleParams(TCustomDADataSet* ARoutine, const QString& AUserName, bool APrimaryLogin);
    // Runs a statement or routine with its password parameters (name, password)
    // set, sealed, only for the call.
    void WithPassword(TCustomDADataSet* AStatement, const QList<QPair<const char*, QString>>& APasswords,
                      const std::function<void()>& ARun);
    void AfterLogin();
    // Ends the server session of AKey; nothing without one.
    void EndSession(const QString& AKey);
    // Ends the session of a login that failed, keeping quiet about a failure to end it.
    void EndUnfinishedSession(const QString& AKey) noexcept;
    // After an error in a primary login: nobody logged in, no session open.
    void ForgetFailedLogin() noexcept;
    void DoAfterLoginEvents();
    int MaxUserNameLength();

    // The user lookup for one name (AByPerNo: one personnel number); true when a row came back.
    bool FindUser(const QString& AValue, bool AByPerNo = false);
    // A value of the user's employee row; empty when the user or the row is missing.
    QString EmployeeValue(const QString& sLoginName, const std::function<QString(TCustomDADataSet*)>& AValue);
    // Runs one statement of the catalog or grant operations with the place's four keys.
    void ExecPlaceStatement(TVhMSQuery* AQuery, const QString& ASQL, const QList<QPair<QString, QString>>& AValues);

    QString xsUsersSql;
    QString FPassword;
    QString FTelephone;
    bool FAllowAllAgencyAccess = true;
    QString FLoginSessionKey;
    bool FUseWindowsAuthentication = false;
    bool FCanViewJuvenileInfo = false;
    bool FCreateOverride = false;
    QString FConfigFilename;
    QString FConnectionStringOverlay;
    bool FRaiseProgramNameSetException = false;
    QList<TNotifyEvent> FAfterLoginEvents;
    std::unique_ptr<TUserAccessHelper> FUserAccessHelper;
    os::TVersionInfo RzVersionInfo;
};

extern TdtmAccess* dtmAccess;
