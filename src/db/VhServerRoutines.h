#pragma once

// The suite's server routines. On PostgreSQL they are functions of the schema
// (db/schema/postgresql); on SQLite the program supplies them to every
// connection. Contracts, with the parameters in call order:
//
// fnvh_GetUniqueID() -> text(22)
//     the row key of a new random GUID, for rows whose key the server supplies.
// fnvh_GetUniqueID(Guid text) -> text(22)
//     the row key of that GUID (its hexadecimal digits; see GuidToUniqueKey).
//
// Routines called by the access and master configuration modules (the inner
// rules of the login routines: VhLoginRoutines.h):
// vhsp_Login(UserName text(15), Password text(15), PasswordExpired boolean in/out,
//            ErrorMessage text(300) in/out, PrimaryLogin boolean,
//            ModuleName text(128), ModuleVersion text(128), LoginSessionKey text(22) in/out)
//     result integer: non-zero when the user is accepted; then PasswordExpired
//     (the password must be changed) and LoginSessionKey (the new session of a
//     primary login, else empty); otherwise ErrorMessage (why, for the user).
// vhsp_Logout(LoginSessionKey text(22))
//     ends that session; result integer, not examined.
// vhsp_WriteLoginHistory(UserName text(15), Success boolean, PrimaryLogin boolean,
//            ModuleName text(128), ModuleVersion text(128), LoginSessionKey text(22) in/out)
//     records one login attempt; a successful primary one opens a session and
//     returns its key in LoginSessionKey; result integer, not examined.
// Every Password parameter below is sealed (VhPasswordSeal.h).
// vhsp_GetPasswordKey(KeyId text(22) in/out, PasswordKey text(64) in/out)
//     a new single-use key (hexadecimal) for sealing one password; result 1.
// vhsp_CheckPasswordStrength(UserName text(15), Password text(15), ErrorMessage text(300) in/out)
//     result boolean: the password is acceptable for that user; otherwise
//     ErrorMessage (text(300)) says why.
// vhsp_ChangePassword(UserName text(15), OldPassword, NewPassword, ErrorMessage text(300) in/out)
//     proves the old password as a login does, then stores the new one,
//     stamps PwdLastChanged and clears PwdChangeNow. Result integer: 1 stored;
//     0 the new password refused; -1 the old password wrong; -2 the account
//     locked; ErrorMessage says why.
// fnvh_CheckPassword(UserName, Password) -> boolean, read as column Valid:
//     the password is the user's; counted and recorded as a login attempt.
// fnvh_EncryptPassword(Password) -> text: the stored form written to
//     Users.EncryptedPassword, accepted by fnvh_CheckPassword and vhsp_Login;
//     an error when the sealed form does not open.
// vhsp_GetNextNumber(NumberType text(3), Agency text(4), ServerKey text(22),
//            NextNumber text(15) in/out)
//     result integer: 0 on success with the number in NextNumber (text(15));
//     otherwise an error code, with its description in NextNumber: 1 the
//     type has no counter (CfgNextNumber) for the agency, 2 the agency does
//     not exist, 3 the counter has run out of digits. The counter of the
//     caller's server key wins over the agency's counter for every server
//     (ServerKey ''); concurrent callers never get the same number.

// Makes the routines available to the SQLite connections opened from now on;
// calling it again changes nothing.
void RegisterVhServerRoutines();
