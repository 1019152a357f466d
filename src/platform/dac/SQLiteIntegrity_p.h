#pragma once

#include "platform/core/Errors.h"

#include <QString>
#include <QStringList>

struct sqlite3;

// Checks of an SQLite database file's structure, and the refusal of a damaged one.
namespace DacSQLiteIntegrity {

// At most this many problems are named: enough to see the kind of damage.
inline constexpr int ShownProblems = 5;

// What PRAGMA integrity_check (AFull) or quick_check finds wrong in the main
// database of ADb, at most ShownProblems lines; empty for a sound file. A check
// that cannot finish on the damage it meets says so in its last line.
QStringList Problems(sqlite3* ADb, bool AFull);

// The refusal of a damaged file: its path and the problems found.
EDatabaseError DamagedError(const QString& APath, const QStringList& AProblems);

// The full check of the file APath open in ADb; throws DamagedError when it
// finds problems. The result also stands for this process's later writes.
void RequireSound(sqlite3* ADb, const QString& APath);

// Before a connection first writes, the quick check of its file, run once per
// file in this process (the program's session); every write to a file found
// damaged is refused. Does nothing until armed.
class TWriteGuard {
public:
    // Arms the guard for the open connection ADb on the file APath.
    void Arm(sqlite3* ADb, const QString& APath);
    // Throws DamagedError when the file is damaged.
    void BeforeWrite();

private:
    sqlite3* FDb = nullptr;
    QString FPath;
    bool FSound = false;
};

}  // namespace DacSQLiteIntegrity
