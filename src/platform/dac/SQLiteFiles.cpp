/*
 * Copies SQLite database files and runs the full structure check on an open connection. Backup and
 * restore both go through CopyDatabase. It opens a connection of its own on a partial file beside
 * the target and holds a read transaction on the source while the backup API copies pages. It then
 * turns off the copy's write-ahead log and runs the full check, and only then gives the file its
 * name. Backup reads through the program's own connection, taken from the Qt driver handle;
 * restore opens the backup read-only on a separate connection.
 */
#include "platform/dac/SQLiteFiles.h"

#include "platform/core/Errors.h"
#include "platform/dac/MSConnection.h"
#include "platform/dac/SQLiteIntegrity_p.h"
#include "platform/os/FileModes.h"

#include <sqlite3.h>
#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>

namespace {

QString Native(const QString& APath) {
    return QDir::toNativeSeparators(APath);
}

// Opens the connection first, because the driver handle and the engine kind are read from it.
sqlite3* SQLiteHandle(TMSConnection& AConnection) {
    AConnection.Open();
    if (AConnection.EngineKind() != TEngineKind::SQLite)
        throw EDatabaseError(
            QStringLiteral("The connection '%1' is not an SQLite database").arg(AConnection.Name()));
    // The Qt SQLite driver keeps the sqlite3 pointer inside the handle variant, so it is read
    // straight out of the variant's data.
    return *static_cast<sqlite3* const*>(AConnection.Handle().driver()->handle().constData());
}

QString SQLitePath(TMSConnection& AConnection) {
    return AConnection.Handle().databaseName();
}

// An SQLite connection of its own, closed with the object; errors name AShownPath.
class TRawDatabase {
public:
    TRawDatabase(const QString& APath, int AFlags, const QString& AShownPath) {
        const int rc = sqlite3_open_v2(QFile::encodeName(APath).constData(), &FDb, AFlags, nullptr);
        // A failed open can still leave a connection object in FDb, which holds the detailed
        // message; without one, only the result code can be described.
        if (rc != SQLITE_OK) {
            const QString message =
                FDb ? QString::fromUtf8(sqlite3_errmsg(FDb)) : QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_close(FDb);
            throw EDatabaseError(
                QStringLiteral("Cannot open the database file \"%1\": %2").arg(Native(AShownPath), message));
        }
        // Another connection's lock is waited on for up to five seconds before a statement fails
        // as busy.
        sqlite3_busy_timeout(FDb, 5000);
    }
    ~TRawDatabase() { sqlite3_close(FDb); }
    TRawDatabase(const TRawDatabase&) = delete;
    TRawDatabase& operator=(const TRawDatabase&) = delete;

    sqlite3* get() const { return FDb; }
    void Exec(const char* ASql, const QString& APath) const {
        if (sqlite3_exec(FDb, ASql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw EDatabaseError(
                QStringLiteral("%1: %2").arg(Native(APath), QString::fromUtf8(sqlite3_errmsg(FDb))));
    }

private:
    sqlite3* FDb = nullptr;
};

// Holds one read transaction on the source for the whole copy: all steps copy
// the same state, and another connection's commit neither blocks the copy nor
// makes it start over. Writers are not held up by it in the write-ahead-log
// mode that every connection of the program sets.
class TReadSnapshot {
public:
    TReadSnapshot(sqlite3* ADb, const QString& APath) : FDb(ADb) {
        // Inside a caller's transaction, BEGIN would fail and the ROLLBACK in the destructor would
        // end the caller's work.
        if (sqlite3_get_autocommit(ADb) == 0)
            throw EDatabaseError(
                QStringLiteral("A copy of \"%1\" cannot be made inside a transaction").arg(Native(APath)));
        // BEGIN alone takes no lock; reading the schema starts the read transaction, so the
        // snapshot is fixed here rather than at the first backup step.
        if (sqlite3_exec(ADb, "BEGIN; SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr) !=
            SQLITE_OK) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(ADb));
            // Ends a BEGIN that did succeed, so the caller's connection is not left inside a
            // transaction.
            sqlite3_exec(ADb, "ROLLBACK", nullptr, nullptr, nullptr);
            throw EDatabaseError(QStringLiteral("Cannot read \"%1\": %2").arg(Native(APath), message));
        }
    }
    ~TReadSnapshot() { sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr); }
    TReadSnapshot(const TReadSnapshot&) = delete;
    TReadSnapshot& operator=(const TReadSnapshot&) = delete;

private:
    sqlite3* FDb;
};

void CopyPages(sqlite3* ASource, const TRawDatabase& ATarget, const QString& ASourcePath,
               const TSQLiteCopyProgress& AProgress, int APagesPerStep) {
    sqlite3_backup* backup = sqlite3_backup_init(ATarget.get(), "main", ASource, "main");
    if (!backup)
        throw EDatabaseError(QStringLiteral("Cannot copy \"%1\": %2")
                                 .arg(Native(ASourcePath), QString::fromUtf8(sqlite3_errmsg(ATarget.get()))));
    int rc;
    do {
        // With 1000 pages and 256 per step, progress reports 744, 488, 232 and 0 remaining of
        // 1000. Busy or locked results end the loop and throw.
        rc = sqlite3_backup_step(backup, APagesPerStep);
        if (AProgress && (rc == SQLITE_OK || rc == SQLITE_DONE))
            AProgress(sqlite3_backup_remaining(backup), sqlite3_backup_pagecount(backup));
    } while (rc == SQLITE_OK);
    // The backup object is freed before any throw; the error reported is the last step's code.
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        throw EDatabaseError(QStringLiteral("Cannot copy \"%1\": %2")
                                 .arg(Native(ASourcePath), QString::fromUtf8(sqlite3_errstr(rc))));
}

// The whole copy: written beside ATo under another name, checked, then renamed.
void CopyDatabase(sqlite3* ASource, const QString& ASourcePath, const QString& ATo,
                  const TSQLiteCopyProgress& AProgress, int APagesPerStep) {
    // The partial file has another name, so the target must be refused before anything is created.
    const QString target = QFileInfo(ATo).absoluteFilePath();
    if (QFileInfo::exists(target))
        throw EDatabaseError(QStringLiteral("\"%1\" already exists; it is not replaced").arg(Native(target)));
    // The copy's own journal is made beside it while the pages are copied.
    os::TPartialFile part(target, {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")});
    {
        // Errors name the target, not the partial path the connection actually opens.
        const TRawDatabase copy(part.Path(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, target);
        {
            // The snapshot's scope ends with the copy, releasing the source's read transaction
            // before the copy is checked.
            const TReadSnapshot snapshot(ASource, ASourcePath);
            CopyPages(ASource, copy, ASourcePath, AProgress, APagesPerStep);
        }
        // A file in the write-ahead-log mode opened read-only would need its
        // log files made beside it; the copy is one plain file.
        copy.Exec("PRAGMA journal_mode = DELETE", target);
        // A damaged copy is reported under the source path, because the damage was copied from
        // there.
        const QStringList problems = DacSQLiteIntegrity::Problems(copy.get(), true);
        if (!problems.isEmpty())
            throw DacSQLiteIntegrity::DamagedError(ASourcePath, problems);
    }
    // The copy's connection closed at the end of the block above, so the file is complete on disk
    // before it is renamed.
    part.Keep(target, os::SharedPrivateFileMode);
}

}  // namespace

void CheckSQLiteIntegrity(TMSConnection& AConnection) {
    DacSQLiteIntegrity::RequireSound(SQLiteHandle(AConnection), SQLitePath(AConnection));
}

void BackupSQLiteDatabase(TMSConnection& AConnection, const QString& AFile,
                          const TSQLiteCopyProgress& AProgress, int APagesPerStep) {
    sqlite3* source = SQLiteHandle(AConnection);
    CopyDatabase(source, SQLitePath(AConnection), AFile, AProgress, APagesPerStep);
}

void RestoreSQLiteDatabase(const QString& AFrom, const QString& ATo) {
    const QString from = QFileInfo(AFrom).absoluteFilePath();
    // Directories and missing paths are refused here with a message that names the backup.
    if (!QFileInfo(from).isFile())
        throw EDatabaseError(QStringLiteral("The backup \"%1\" does not exist").arg(Native(from)));
    const TRawDatabase source(from, SQLITE_OPEN_READONLY, from);
    // A restore reports no progress and copies the default number of pages per step.
    CopyDatabase(source.get(), from, ATo, {}, SQLiteCopyPagesPerStep);
}
