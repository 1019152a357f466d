/*
 * Test helpers that drive the server's login routine and its password store as the program and the
 * administration tool do. Both seal the password with SealForServer on the given connection before
 * it reaches the server. CallLogin reads its answer back from the procedure's parameters after
 * ExecProc.
 */
#include "LoginCall.h"

#include "db/VhPasswordSeal.h"
#include "platform/dac/MSConnection.h"
#include "platform/dac/MSQuery.h"

TLoginAnswer CallLogin(TMSConnection& AConnection, const QString& AUserName, const QString& APassword,
                       bool APrimaryLogin) {
    TMSStoredProc proc;
    proc.SetConnection(&AConnection);
    proc.SetStoredProcName(QStringLiteral("vhsp_Login"));
    TParams& params = proc.ParamList();
    // The result parameter is created first and read afterwards through ResultParam().
    params.CreateParam(ftInteger, QStringLiteral("RETURN_VALUE"), ptResult);
    params.CreateParam(ftString, QStringLiteral("UserName"), ptInput)->SetValue(AUserName);
    // The routine receives the sealed password, never the plain one.
    params.CreateParam(ftString, QStringLiteral("Password"), ptInput)->SetValue(SealForServer(AConnection, APassword));
    // In-out parameters start without a value. The procedure fills them, and they are read by name
    // after the call.
    params.CreateParam(ftBoolean, QStringLiteral("PasswordExpired"), ptInputOutput);
    params.CreateParam(ftString, QStringLiteral("ErrorMessage"), ptInputOutput);
    params.CreateParam(ftBoolean, QStringLiteral("PrimaryLogin"), ptInput)->SetValue(APrimaryLogin);
    params.CreateParam(ftString, QStringLiteral("ModuleName"), ptInput)->SetValue(QStringLiteral("chargecfg"));
    params.CreateParam(ftString, QStringLiteral("ModuleVersion"), ptInput)->SetValue(QStringLiteral("4.6.11"));
    params.CreateParam(ftString, QStringLiteral("LoginSessionKey"), ptInputOutput);
    // The procedure runs once. Every value it returns is then read from the parameter list.
    proc.ExecProc();
    // Built in TLoginAnswer's order: result, expiry, error message, session key.
    return {params.ResultParam()->AsInteger(), proc.ParamByName(QStringLiteral("PasswordExpired"))->AsBoolean(),
            proc.ParamByName(QStringLiteral("ErrorMessage"))->AsString(),
            proc.ParamByName(QStringLiteral("LoginSessionKey"))->AsString()};
}

void SetPasswordAsAdministrator(TMSConnection& AConnection, const QString& AUserName, const QString& APassword) {
    // The server's fnvh_EncryptPassword encrypts the sealed value, and PwdLastChanged is set to
    // the server's current time. A user name that matches no row changes nothing.
    AConnection.ExecSQL(QStringLiteral("UPDATE Users SET EncryptedPassword = fnvh_EncryptPassword(:Password), "
                                       "PwdLastChanged = CURRENT_TIMESTAMP "
                                       "WHERE UserName = :UserName"),
                        {{QStringLiteral("Password"), SealForServer(AConnection, APassword)},
                         {QStringLiteral("UserName"), AUserName}});
}
