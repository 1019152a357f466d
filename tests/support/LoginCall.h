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

// Calls vhsp_Login in the program's call form, as the program "chargecfg" 4.6.11.
TLoginAnswer CallLogin(TMSConnection& AConnection, const QString& AUserName, const QString& APassword,
                       bool APrimaryLogin = true);
