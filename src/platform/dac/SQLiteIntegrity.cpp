#include "platform/dac/SQLiteIntegrity_p.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <atomic>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

namespace DacSQLiteIntegrity {

namespace {

std::optional<TFileId> FileId(const QString& APath) {
    struct stat info {};
    if (::stat(QFile::encodeName(APath).constData(), &info) != 0)
        return std::nullopt;
    return TFileId{info.st_dev, info.st_ino};
}

// The quick check of a file on a read-only connection of its own, run on a
// worker thread so that opening the file does not wait for it. Its result is
// none when the check could not run or was stopped.
class TBackgroundCheck {
public:
    using TResult = std::optional<QStringList>;

    explicit TBackgroundCheck(const QString& APath)
        : FResult(std::async(std::launch::async, [this, APath] { return Run(APath); }).share()) {}
    // Stops the check if it still runs and waits for its worker to end.
    ~TBackgroundCheck() {
        Stop();
        FResult.wait();
    }
    TBackgroundCheck(const TBackgroundCheck&) = delete;
    TBackgroundCheck& operator=(const TBackgroundCheck&) = delete;

    std::shared_future<TResult> Result() const { return FResult; }

private:
    TResult Run(const QString& APath) {
        sqlite3* db = nullptr;
        const int rc = sqlite3_open_v2(QFile::encodeName(APath).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        {
            const std::lock_guard<std::mutex> lock(FMutex);
            if (rc != SQLITE_OK || FStopped) {
                sqlite3_close(db);
                return std::nullopt;
            }
            FDb = db;
        }
        // An interrupt that comes before the check's statement starts is lost;
        // the progress handler sees the stop then.
        sqlite3_progress_handler(
            db, 1000, [](void* ACheck) { return static_cast<TBackgroundCheck*>(ACheck)->FStopped.load() ? 1 : 0; },
            this);
        TResult problems;
        try {
            problems = Problems(db, false);
        } catch (const EDatabaseError&) {
            // The first write then checks on its own connection and reports what stops that check.
        }
        {
            const std::lock_guard<std::mutex> lock(FMutex);
            FDb = nullptr;
        }
        sqlite3_close(db);
        return problems;
    }

    void Stop() {
        const std::lock_guard<std::mutex> lock(FMutex);
        FStopped = true;
        if (FDb)
            sqlite3_interrupt(FDb);
    }

    std::mutex FMutex;
    sqlite3* FDb = nullptr;  // the worker's connection while it is open
    std::atomic<bool> FStopped = false;
    std::shared_future<TResult> FResult;  // last: the worker uses the members above
};

// The files that connections of this process have open, with what a check
// found in each. An entry goes with the last connection to its file, so that
// a new file that the system gives the same identity is checked afresh.
class TOpenFiles {
public:
    // The first connection to a file starts its quick check in the background.
    void Register(const TFileId& AId, const QString& APath) {
        const std::lock_guard<std::mutex> lock(FMutex);
        TEntry& entry = FFiles[AId];
        ++entry.Users;
        if (entry.Problems || entry.Check)
            return;
        try {
            entry.Check = std::make_unique<TBackgroundCheck>(APath);
        } catch (const std::system_error&) {
            // Without a worker the first write checks on its own connection.
        }
    }
    void Unregister(const TFileId& AId) {
        std::unique_ptr<TBackgroundCheck> ended;
        {
            const std::lock_guard<std::mutex> lock(FMutex);
            const auto it = FFiles.find(AId);
            if (it == FFiles.end() || --it->second.Users > 0)
                return;
            ended = std::move(it->second.Check);
            FFiles.erase(it);
        }
        // A check still running is stopped and waited for here, outside the lock.
    }
    // What a check found in the file, waiting for the one in the background if
    // it still runs; none when no check could run.
    std::optional<QStringList> Problems(const TFileId& AId) {
        std::shared_future<TBackgroundCheck::TResult> pending;
        {
            const std::lock_guard<std::mutex> lock(FMutex);
            const auto it = FFiles.find(AId);
            if (it == FFiles.end())
                return std::nullopt;
            if (it->second.Problems || !it->second.Check)
                return it->second.Problems;
            pending = it->second.Check->Result();
        }
        const TBackgroundCheck::TResult found = pending.get();
        if (found)
            Record(AId, *found);
        return found;
    }
    // Kept only while a connection has the file open.
    void Record(const TFileId& AId, const QStringList& AProblems) {
        const std::lock_guard<std::mutex> lock(FMutex);
        const auto it = FFiles.find(AId);
        if (it != FFiles.end())
            it->second.Problems = AProblems;
    }

private:
    struct TEntry {
        int Users = 0;
        std::optional<QStringList> Problems;  // none until checked
        std::unique_ptr<TBackgroundCheck> Check;
    };
    std::mutex FMutex;
    std::map<TFileId, TEntry> FFiles;
};

TOpenFiles& OpenFiles() {
    static TOpenFiles files;
    return files;
}

// Runs the check and records what it found for the file.
QStringList CheckAndRecord(sqlite3* ADb, const QString& APath, bool AFull) {
    const QStringList problems = Problems(ADb, AFull);
    if (const std::optional<TFileId> id = FileId(APath))
        OpenFiles().Record(*id, problems);
    return problems;
}

// Adds the lines of one row of the check's result, without its heading.
void AddLines(QStringList& AProblems, const QString& ARow) {
    for (const QString& line : ARow.split(u'\n', Qt::SkipEmptyParts))
        if (!line.startsWith(u"***") && AProblems.size() < ShownProblems)
            AProblems.append(line.trimmed());
}

}  // namespace

QStringList Problems(sqlite3* ADb, bool AFull) {
    const QByteArray sql = QByteArray(AFull ? "PRAGMA integrity_check(" : "PRAGMA quick_check(") +
                           QByteArray::number(ShownProblems) + ')';
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(ADb, sql.constData(), int(sql.size()), &statement, nullptr);
    QStringList problems;
    while (rc == SQLITE_OK && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const QString row =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        if (row != u"ok")
            AddLines(problems, row);
        rc = SQLITE_OK;
    }
    const int code = sqlite3_errcode(ADb) & 0xff;
    const QString error = QString::fromUtf8(sqlite3_errmsg(ADb));
    sqlite3_finalize(statement);
    if (rc == SQLITE_DONE)
        return problems;
    // Damage can stop the check itself; any other failure says nothing about the file.
    if (code != SQLITE_CORRUPT && code != SQLITE_NOTADB)
        throw EDatabaseError(error);
    if (problems.size() == ShownProblems)
        problems.removeLast();
    problems.append(QStringLiteral("the check stopped: %1").arg(error));
    return problems;
}

EDatabaseError DamagedError(const QString& APath, const QStringList& AProblems) {
    return EDatabaseError(
        QStringLiteral("The database file \"%1\" is damaged; the integrity check found:\n  %2\n"
                       "Nothing is written to it: restore the site from a backup.")
            .arg(QDir::toNativeSeparators(APath), AProblems.join(QStringLiteral("\n  "))));
}

void RequireSound(sqlite3* ADb, const QString& APath) {
    const QStringList problems = CheckAndRecord(ADb, APath, true);
    if (!problems.isEmpty())
        throw DamagedError(APath, problems);
}

TWriteGuard::~TWriteGuard() { Disarm(); }

void TWriteGuard::Arm(sqlite3* ADb, const QString& APath) {
    Disarm();
    FDb = ADb;
    FPath = APath;
    const std::optional<TFileId> id = FileId(APath);
    FRegistered = id.has_value();
    if (id) {
        FFile = *id;
        OpenFiles().Register(FFile, APath);
    }
}

void TWriteGuard::Disarm() {
    if (FRegistered)
        OpenFiles().Unregister(FFile);
    FRegistered = false;
    FDb = nullptr;
    FSound = false;
}

void TWriteGuard::BeforeWrite() {
    if (!FDb || FSound)
        return;
    std::optional<QStringList> problems = FRegistered ? OpenFiles().Problems(FFile) : std::nullopt;
    if (!problems)
        problems = CheckAndRecord(FDb, FPath, false);
    if (!problems->isEmpty())
        throw DamagedError(FPath, *problems);
    FSound = true;
}

}  // namespace DacSQLiteIntegrity
