#pragma once

// The login routines of the user-master database as the program runs them on
// SQLite (contracts in VhServerRoutines.h; PostgreSQL has them in its schema).
//
// Rules both engines follow:
// - User names compare without regard to case; a name is cut to 15 characters.
// - Passwords are kept as bcrypt hashes (VhPassword.h) in UserCredentials,
//   never in Users: a stored form written to Users.EncryptedPassword moves
//   there at once and clears the lockout.
// - LockoutAttempts wrong passwords in a row lock the account for
//   LockoutMinutes; while locked, no password is looked at. 0 attempts: no lockout.
// - A password must be changed when PwdChangeNow is set, or when
//   PasswordMaxAgeDays is not 0 and PwdLastChanged is older or unknown.
// - A new password has at least PasswordMinLength and at most 15 characters,
//   is not the user name and not the current password.
// - Only a successful primary login opens a session (a 22-character unique key).
// The settings are SHAREDINI values of group LoginSettingsGroup; a missing,
// negative or non-numeric value means the default below.

inline constexpr char LoginSettingsGroup[] = "Login";

struct TLoginSetting {
    const char* Id;
    double Default;
};

inline constexpr TLoginSetting LockoutAttemptsSetting{"LockoutAttempts", 5};
inline constexpr TLoginSetting LockoutMinutesSetting{"LockoutMinutes", 15};
inline constexpr TLoginSetting PasswordMaxAgeDaysSetting{"PasswordMaxAgeDays", 90};
inline constexpr TLoginSetting PasswordMinLengthSetting{"PasswordMinLength", 8};

// Registers vhsp_Login, vhsp_Logout, vhsp_WriteLoginHistory,
// vhsp_CheckPasswordStrength, fnvh_CheckPassword and fnvh_EncryptPassword.
void RegisterVhLoginRoutines();
