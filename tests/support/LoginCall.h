#pragma once

#include <QString>

class TMSConnection;

// What the login routine answered.
struct TLoginAnswer {
    int Result = -1;
    bool PasswordExpired = false;
    QString ErrorMessage;
    QString LoginSessionKey;
};

// Calls vhsp_Login in the program's call form, as the program "chargecfg" 4.6.11,
// with the password sealed as the program seals it.
TLoginAnswer CallLogin(TMSConnection& AConnection, const QString& AUserName, const QString& APassword,
                       bool APrimaryLogin = true);

// Stores a user's password as the administration tool does (sealed, through
// fnvh_EncryptPassword), stamped as changed now.
void SetPasswordAsAdministrator(TMSConnection& AConnection, const QString& AUserName, const QString& APassword);
