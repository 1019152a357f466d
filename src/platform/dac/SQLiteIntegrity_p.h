#pragma once

#include "platform/core/Errors.h"

#include <sys/types.h>
#include <QString>
#include <QStringList>
#include <utility>

struct sqlite3;

// Checks of an SQLite database file's structure, and the refusal of a damaged one.
namespace DacSQLiteIntegrity {

// A file as the system knows it, whatever the path that leads to it.
using TFileId = std::pair<dev_t, ino_t>;

// At most this many problems are named: enough to see the kind of damage.
inline constexpr int ShownProblems = 5;

// What PRAGMA integrity_check (AFull) or quick_check finds wrong in the main
// database of ADb, at most ShownProblems lines; empty for a sound file. A check
// that cannot finish on the damage it meets says so in its last line.
QStringList Problems(sqlite3* ADb, bool AFull);

// The refusal of a damaged file: its path and the problems found.
EDatabaseError DamagedError(const QString& APath, const QStringList& AProblems);

// The full check of the file APath open in ADb; throws DamagedError when it
// finds problems. The result also stands for the writes of every connection
// of this process that has the file open.
void RequireSound(sqlite3* ADb, const QString& APath);

// Before a connection first writes, the quick check of its file, run once per
// file while this process has it open (for the program: once per session);
// every write to a file found damaged is refused. Does nothing until armed.
// The check starts in the background when the first connection to the file is
// armed; the first write waits for it only if it has not ended, and checks on
// its own connection when it could not run.
class TWriteGuard {
public:
    TWriteGuard() = default;
    ~TWriteGuard();
    TWriteGuard(const TWriteGuard&) = delete;
    TWriteGuard& operator=(const TWriteGuard&) = delete;

    // Arms the guard for the open connection ADb on the file APath.
    void Arm(sqlite3* ADb, const QString& APath);
    // Before the connection closes. The last connection to a file stops the
    // check in the background if it still runs, so that the file's log is
    // folded back by this connection, the last to close it, as ever.
    void Disarm();
    // Throws DamagedError when the file is damaged.
    void BeforeWrite();

private:
    sqlite3* FDb = nullptr;
    QString FPath;
    bool FSound = false;
    bool FRegistered = false;
    TFileId FFile{};
};

}  // namespace DacSQLiteIntegrity
