#pragma once

#include <QString>

class TMSConnection;

// Users, passwords and grants of a site's user-master and user-access tables.
// Passwords go to the server's routines sealed (VhPasswordSeal.h): they are
// checked with vhsp_CheckPasswordStrength and stored through
// fnvh_EncryptPassword, never written or shown here. Errors are thrown as Exception with a text for the user.

// A password as the login dialog sends it: its boxes force upper case, so a
// password is stored in upper case and is not case-sensitive.
QString LoginPassword(const QString& ATyped);

// Adds a user with a personnel number and a first password (stored as
// LoginPassword gives it); AExpired makes the user change it at the first login.
void AddUser(TMSConnection& AConnection, const QString& AUserName, const QString& APerNo, const QString& APassword,
             bool AExpired);

// Gives an existing user a new password, stored as for AddUser; AExpired as for
// AddUser. Ends a lockout.
void SetUserPassword(TMSConnection& AConnection, const QString& AUserName, const QString& APassword,
                     bool AExpired);

// Grants the user's person ALevel at suite, module and section (all kept in
// upper case); adds the level to the catalog when it is missing there.
void GrantAccess(TMSConnection& AConnection, const QString& AUserName, const QString& ASuite, const QString& AModule,
                 const QString& ASection, const QString& ALevel);

// The demo site's administrator: user ADMIN, an employee of the demo agency,
// level "FA" on KXR/CHARGECFG/RUN, a random first password that must be
// changed at the first login. Returns that password.
QString AddDemoAdministrator(TMSConnection& AConnection);

inline constexpr char DemoAdministratorName[] = "ADMIN";
