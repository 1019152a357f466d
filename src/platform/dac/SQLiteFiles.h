#pragma once

#include <QString>
#include <functional>

class TMSConnection;

// Whole-file work on SQLite databases: the structure check, backups and restores.

// The full structure check (PRAGMA integrity_check) of the file of the open
// SQLite connection; throws EDatabaseError naming the file and the first
// problems found.
void CheckSQLiteIntegrity(TMSConnection& AConnection);

// Told after each step of a copy: the pages still to copy and all pages.
using TSQLiteCopyProgress = std::function<void(int ARemaining, int ATotal)>;

// Pages a copy takes per step: about a megabyte of the usual page size.
inline constexpr int SQLiteCopyPagesPerStep = 256;

// Copies the database of the open SQLite connection, as it stands at the start,
// into the new file AFile while other connections go on writing. The copy gets
// its name only once it is complete and has passed the full structure check,
// and it is a plain file without a write-ahead log, readable by its owner and
// group only (until then by its owner only). Throws EDatabaseError when
// AFile exists (a backup never replaces a file) or the copy fails; then nothing
// is left at AFile.
void BackupSQLiteDatabase(TMSConnection& AConnection, const QString& AFile,
                          const TSQLiteCopyProgress& AProgress = {},
                          int APagesPerStep = SQLiteCopyPagesPerStep);

// Copies the backup AFrom (opened read-only) into the new database file ATo,
// as BackupSQLiteDatabase copies; refuses an existing ATo and a damaged backup.
void RestoreSQLiteDatabase(const QString& AFrom, const QString& ATo);
