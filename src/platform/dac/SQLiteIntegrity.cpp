#include "platform/dac/SQLiteIntegrity_p.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <map>
#include <mutex>
#include <optional>

namespace DacSQLiteIntegrity {

namespace {

std::optional<TFileId> FileId(const QString& APath) {
    struct stat info {};
    if (::stat(QFile::encodeName(APath).constData(), &info) != 0)
        return std::nullopt;
    return TFileId{info.st_dev, info.st_ino};
}

// The files that connections of this process have open, with what a check
// found in each. An entry goes with the last connection to its file, so that
// a new file that the system gives the same identity is checked afresh.
class TOpenFiles {
public:
    void Register(const TFileId& AId) {
        const std::lock_guard<std::mutex> lock(FMutex);
        ++FFiles[AId].Users;
    }
    void Unregister(const TFileId& AId) {
        const std::lock_guard<std::mutex> lock(FMutex);
        const auto it = FFiles.find(AId);
        if (it != FFiles.end() && --it->second.Users == 0)
            FFiles.erase(it);
    }
    std::optional<QStringList> Problems(const TFileId& AId) {
        const std::lock_guard<std::mutex> lock(FMutex);
        const auto it = FFiles.find(AId);
        return it == FFiles.end() ? std::nullopt : it->second.Problems;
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

TWriteGuard::~TWriteGuard() {
    if (FRegistered)
        OpenFiles().Unregister(FFile);
}

void TWriteGuard::Arm(sqlite3* ADb, const QString& APath) {
    FDb = ADb;
    FPath = APath;
    FSound = false;
    const std::optional<TFileId> id = FileId(APath);
    if (FRegistered)
        OpenFiles().Unregister(FFile);
    FRegistered = id.has_value();
    if (id) {
        FFile = *id;
        OpenFiles().Register(FFile);
    }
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
