#pragma once

#include <QString>

// The stored form of the suite's passwords: bcrypt, written with the "$2a$"
// prefix, the one form that both the program and the PostgreSQL server make
// and verify ("$2b$" and "$2y$" hashes of other programs are verified too).

// bcrypt cost (log2 of the rounds) of new stored forms, the same on both engines.
inline constexpr int PasswordHashCost = 10;

// A stored form of nothing anyone knows, of the cost above: a name without a
// password is compared with it, so that it takes as long as a real one.
inline constexpr char DummyStoredForm[] = "$2a$10$qdoJJNpMxCLXiybHuAunP.CVq30Mzpk.DLBFGICf5qJAA70lpSZ1.";

// A new stored form of APassword with a random salt; throws Exception when
// the system cannot make one.
QString EncryptPassword(const QString& APassword);

// True when AStoredForm is a bcrypt hash of APassword; false for anything that
// is not a bcrypt hash (an empty or foreign stored form never matches).
bool PasswordMatches(const QString& APassword, const QString& AStoredForm);
