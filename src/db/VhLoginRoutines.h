#pragma once

// The login routines of the user-master database as the program runs them on
// SQLite (contracts in VhServerRoutines.h; PostgreSQL has them in its schema).
//
// Rules both engines follow:
// - User names compare without regard to case; a name is cut to 15 characters.
// - Passwords are kept as bcrypt hashes (VhPassword.h) in UserCredentials,
//   never in Users: a stored form written to Users.EncryptedPassword moves
//   there at once and clears the lockout.
// - Every routine that compares a password with a user's (vhsp_Login,
//   fnvh_CheckPassword, vhsp_ChangePassword) obeys and counts the lockout and
//   writes the attempt to the login history: LockoutAttempts wrong passwords
//   in a row lock the account for LockoutMinutes; while locked, no password is
//   looked at. 0 attempts: no lockout. A name without a password costs the
//   same comparison (DummyStoredForm), is counted alike (UnknownUserFailures)
//   and gets the same texts.
// - Passwords come sealed (VhPasswordSeal.h); one that does not open is wrong.
// - A password must be changed when PwdChangeNow is set, or when
//   PasswordMaxAgeDays is not 0 and PwdLastChanged is older or unknown.
// - A new password has at least PasswordMinLength and at most 15 characters
//   and is not the user name (vhsp_CheckPasswordStrength judges only these);
//   a change also refuses the current password.
// - Only a successful primary login opens a session (a 22-character unique key).
// The settings are SHAREDINI values of group LoginSettingsGroup; a value that
// is missing or no plain decimal number (digits with at most one point: no
// sign, no exponent, no "inf") means the default below, and one above
// LoginSettingCeiling counts as the ceiling.

inline constexpr char LoginSettingsGroup[] = "Login";

// No count of attempts reaches it, and a lock, an age or a length made of it
// still fits every integer, interval and timestamp of either engine.
inline constexpr double LoginSettingCeiling = 1000000;

struct TLoginSetting {
    const char* Id;
    double Default;
};

inline constexpr TLoginSetting LockoutAttemptsSetting{"LockoutAttempts", 5};
inline constexpr TLoginSetting LockoutMinutesSetting{"LockoutMinutes", 15};
inline constexpr TLoginSetting PasswordMaxAgeDaysSetting{"PasswordMaxAgeDays", 90};
inline constexpr TLoginSetting PasswordMinLengthSetting{"PasswordMinLength", 8};

// Registers vhsp_Login, vhsp_Logout, vhsp_WriteLoginHistory,
// vhsp_CheckPasswordStrength, vhsp_ChangePassword, vhsp_GetPasswordKey,
// fnvh_CheckPassword and fnvh_EncryptPassword.
void RegisterVhLoginRoutines();
