#include "platform/core/Errors.h"
#include "platform/dac/ConnectionString.h"
#include "platform/dac/DbErrors_p.h"
#include "platform/dac/Engines_p.h"
#include "platform/dac/NamedLocks_p.h"
#include "platform/dac/Params.h"
#include "platform/dac/RowSet_p.h"
#include "platform/dac/SQLiteIntegrity_p.h"
#include "platform/dac/SqlText_p.h"
#include "platform/dac/Values_p.h"
#include "platform/os/FileModes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>
#include <climits>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace DacRows;

// Field type from a column's declared type, following SQLite's affinity words.
TColumn DeclaredColumn(const char* name, const char* declType) {
    TColumn c;
    c.Name = QString::fromUtf8(name);
    const QString decl = QString::fromUtf8(declType ? declType : "").toUpper();
    if (decl.isEmpty())
        return c;  // an expression: typed by its values
    if (decl.contains(u"BOOL") || decl.startsWith(u"BIT"))
        c.Type = ftBoolean;
    else if (decl.contains(u"DATETIME") || decl.contains(u"TIMESTAMP"))
        c.Type = ftDateTime;
    else if (decl.startsWith(u"DATE"))
        c.Type = ftDate;
    else if (decl.startsWith(u"TIME"))
        c.Type = ftTime;
    else if (decl.contains(u"INT"))
        c.Type = ftInteger;
    else if (decl.contains(u"CHAR") || decl.contains(u"CLOB") || decl.contains(u"TEXT"))
        c.Type = ftString;
    else if (decl.contains(u"BLOB") || decl.contains(u"BINARY"))
        c.Type = ftBlob;
    else
        c.Type = ftFloat;  // REAL, FLOAT, DOUBLE, NUMERIC, DECIMAL, MONEY
    static const QRegularExpression width(QStringLiteral("\\(\\s*(\\d+)"));
    const QRegularExpressionMatch m = width.match(decl);
    if (c.Type == ftString && m.hasMatch())
        c.Size = m.captured(1).toInt();
    return c;
}

TFieldType TypeOfStorage(int storage) {
    switch (storage) {
    case SQLITE_INTEGER: return ftInteger;
    case SQLITE_FLOAT: return ftFloat;
    case SQLITE_BLOB: return ftBlob;
    default: return ftString;
    }
}

QVariant ValueOf(sqlite3_value* value) {
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER: return qlonglong(sqlite3_value_int64(value));
    case SQLITE_FLOAT: return sqlite3_value_double(value);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(value)), sqlite3_value_bytes(value));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_value_blob(value)), sqlite3_value_bytes(value));
    default: return QVariant();
    }
}

void SetResult(sqlite3_context* context, const QVariant& v) {
    if (DacValues::IsNull(v)) {
        sqlite3_result_null(context);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool: case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long:
    case QMetaType::ULong:
        sqlite3_result_int64(context, v.toLongLong());
        break;
    case QMetaType::Double: case QMetaType::Float:
        sqlite3_result_double(context, v.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = v.toByteArray();
        sqlite3_result_blob(context, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QByteArray utf8 = v.toString().toUtf8();
        sqlite3_result_text(context, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    }
}

// A registered function as one connection holds it.
struct TBoundSqlFunction {
    TDacSqlDataFunction Function;
    TDacEngine* Engine;
};

// The error of a registered function or of a cancelled lock wait, passed on
// as itself when its statement fails.
thread_local std::exception_ptr FunctionError;

// Runs a registered function for a statement; its error becomes the statement's.
void CallSqlFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
    const auto* bound = static_cast<const TBoundSqlFunction*>(sqlite3_user_data(context));
    QVariantList args;
    for (int i = 0; i < argc; ++i)
        args.append(ValueOf(argv[i]));
    try {
        SetResult(context, bound->Function(*bound->Engine, args));
    } catch (const std::exception& e) {
        FunctionError = std::current_exception();
        sqlite3_result_error(context, e.what(), -1);
    }
}

bool Writable(const QString& Path) { return ::access(QFile::encodeName(Path).constData(), W_OK) == 0; }

QString Native(const QString& Path) { return QDir::toNativeSeparators(Path); }

// What keeps the database at Path from being written: the file, a file
// SQLite keeps beside it, or the folder (where those files are made); empty
// when all of them may be written.
QString ReadOnlySentence(const QString& Path) {
    if (!Writable(Path))
        return QStringLiteral("The database file \"%1\" is read-only.").arg(Native(Path));
    for (const char* suffix : {"-wal", "-shm"})
        if (QFileInfo::exists(Path + QLatin1String(suffix)) && !Writable(Path + QLatin1String(suffix)))
            return QStringLiteral("The file \"%1\" beside the database is read-only.")
                .arg(Native(Path + QLatin1String(suffix)));
    const QString folder = QFileInfo(Path).absolutePath();
    if (!Writable(folder))
        return QStringLiteral("The folder \"%1\" of the database is read-only.").arg(Native(folder));
    return QString();
}

// The error SQLite last reported on Db, of its kind, naming the database file.
EDatabaseError SQLiteError(sqlite3* Db, const QString& Path, const QString& Text) {
    const int code = sqlite3_extended_errcode(Db);
    TDbErrorKind kind = DacErrors::SQLiteKind(code);
    const QString file = QStringLiteral("Database file: \"%1\"").arg(Native(Path));
    // A file SQLite must make beside the database cannot be made in a read-only folder.
    const QString readOnly = kind == TDbErrorKind::ReadOnly || (code & 0xFF) == SQLITE_CANTOPEN
                                 ? ReadOnlySentence(Path) : QString();
    if (!readOnly.isEmpty())
        kind = TDbErrorKind::ReadOnly;
    if (kind == TDbErrorKind::Other)
        return EDatabaseError(kind, Text, file);
    return EDatabaseError(kind, readOnly.isEmpty() ? DacErrors::Sentence(kind) : readOnly, Text + u'\n' + file);
}

// Throws the error SQLite last reported on Db, or the error of a registered
// function that made the statement fail.
[[noreturn]] void ThrowSQLiteError(sqlite3* Db, const QString& Path, const QString& Text) {
    if (FunctionError)
        std::rethrow_exception(std::exchange(FunctionError, nullptr));
    throw SQLiteError(Db, Path, Text);
}

// A database made read-only and writable again keeps the files SQLite made
// beside it meanwhile, which took the database's read-only mode and refuse
// every write: they get the database's mode back where this user owns them.
void MendSidecarModes(const QString& Path) {
    struct stat database {};
    if (::stat(QFile::encodeName(Path).constData(), &database) != 0 || !Writable(Path))
        return;
    for (const char* suffix : {"-wal", "-shm"}) {
        const QByteArray sidecar = QFile::encodeName(Path + QLatin1String(suffix));
        struct stat st {};
        if (::stat(sidecar.constData(), &st) == 0 && st.st_uid == ::geteuid() && !Writable(Path + QLatin1String(suffix)))
            ::chmod(sidecar.constData(), database.st_mode & 0666);
    }
}

class TStatement {
public:
    TStatement(sqlite3* db, const QString& path, const QByteArray& sql) : FDb(db), FPath(path) {
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &FStmt, &tail) != SQLITE_OK)
            Fail();
        // SQLite would silently drop what follows the first statement.
        if (!DacSql::StripTrailing(QString::fromUtf8(tail)).isEmpty()) {
            sqlite3_finalize(FStmt);
            throw EDatabaseError(QStringLiteral("Only one statement can be run with parameters"));
        }
    }
    ~TStatement() { sqlite3_finalize(FStmt); }
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;

    sqlite3_stmt* get() const { return FStmt; }
    [[noreturn]] void Fail() const { ThrowSQLiteError(FDb, FPath, QString::fromUtf8(sqlite3_errmsg(FDb))); }

    void Bind(int index, const QVariant& v) {
        int rc;
        auto text = [&](const QString& s) {
            const QByteArray utf8 = s.toUtf8();
            return sqlite3_bind_text(FStmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        };
        if (DacValues::IsNull(v)) {
            rc = sqlite3_bind_null(FStmt, index);
        } else {
            switch (v.typeId()) {
            case QMetaType::Bool:
                rc = sqlite3_bind_int(FStmt, index, v.toBool() ? 1 : 0);
                break;
            case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
            case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
                rc = sqlite3_bind_int64(FStmt, index, v.toLongLong());
                break;
            case QMetaType::Double: case QMetaType::Float:
                rc = sqlite3_bind_double(FStmt, index, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = v.toByteArray();
                rc = sqlite3_bind_blob(FStmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QDateTime:
                rc = text(DacValues::DateTimeText(v.toDateTime()));
                break;
            case QMetaType::QDate:
                rc = text(DacValues::DateText(v.toDate()));
                break;
            case QMetaType::QTime:
                rc = text(DacValues::TimeText(v.toTime()));
                break;
            default:
                rc = text(v.toString());
            }
        }
        if (rc != SQLITE_OK)
            Fail();
    }

private:
    sqlite3* FDb;
    const QString& FPath;
    sqlite3_stmt* FStmt = nullptr;
};

// Waits for another connection's lock up to the lock timeout in short
// sleeps (SQLite's busy handler), so that a long wait is shown and the user
// can stop it, which fails the statement with EDacWaitCancelled.
class TLockWait {
public:
    void Install(sqlite3* Db) { sqlite3_busy_handler(Db, &TLockWait::Busy, this); }
    // -1 waits without end.
    void SetTimeout(int Msecs) { FTimeout = Msecs; }
    // Ends, when it goes, the wait shown for the statement run meanwhile.
    [[nodiscard]] auto ForStatement() {
        return qScopeGuard([this] { FWaiting.reset(); });
    }

private:
    static int Busy(void* Self, int Count) { return static_cast<TLockWait*>(Self)->Wait(Count); }

    // Nonzero: try the lock again.
    int Wait(int Count) {
        if (Count == 0)
            FClock.start();
        const qint64 waited = FClock.elapsed();
        if (FTimeout >= 0 && waited >= FTimeout)
            return 0;
        if (waited >= DacEngines::kMomentMsecs) {
            if (!FWaiting)
                FWaiting.emplace();
            if (FWaiting->GoOn()) {
                FunctionError = std::make_exception_ptr(EDacWaitCancelled(
                    QStringLiteral("The wait for the database was cancelled; nothing was saved.")));
                return 0;
            }
        }
        // Short at first, as a lock is mostly let go of soon.
        qint64 sleep = std::min<qint64>(Count + 1, DacEngines::kSliceMsecs);
        if (FTimeout >= 0)
            sleep = std::min<qint64>(sleep, FTimeout - waited);
        QThread::msleep(ulong(sleep));
        return 1;
    }

    int FTimeout = 0;
    QElapsedTimer FClock;
    std::optional<DacEngines::TWaiting> FWaiting;
};

// A statement whose rows are read in steps.
class TRowReader {
public:
    TRowReader(sqlite3* db, const QString& path, const QString& sql, const QVariantList& values)
        : FSt(db, path, sql.toUtf8()) {
        for (int i = 0; i < values.size(); ++i)
            FSt.Bind(i + 1, values.at(i));
    }

    bool ReadOnly() const { return sqlite3_stmt_readonly(FSt.get()) != 0; }

    void Describe(TRowSet& rows) const {
        rows.Columns.clear();
        rows.ClearRows();
        for (int c = 0, n = sqlite3_column_count(FSt.get()); c < n; ++c)
            rows.Columns.push_back(DeclaredColumn(sqlite3_column_name(FSt.get(), c),
                                                  sqlite3_column_decltype(FSt.get(), c)));
    }

    // Reads up to MaxRows rows, into Rows when given; false once the last is read.
    // A column without a declared type takes the storage of its first value
    // read, text when all read so far are null.
    bool Read(int MaxRows, TRowSet* Rows) {
        if (!FRow)
            FRow.emplace(sqlite3_column_count(FSt.get()));
        bool more = true;
        for (int read = 0; read < MaxRows; ++read) {
            const int rc = sqlite3_step(FSt.get());
            if (rc != SQLITE_ROW) {
                if (rc != SQLITE_DONE)
                    FSt.Fail();
                more = false;
                break;
            }
            if (Rows)
                ReadRow(FSt.get(), *Rows, *FRow);
        }
        if (Rows)
            for (TColumn& c : Rows->Columns)
                if (c.Type == ftUnknown)
                    c.Type = ftString;
        return more;
    }

private:
    static void ReadRow(sqlite3_stmt* st, TRowSet& rows, TRowBuilder& row) {
        const int columns = int(rows.Columns.size());
        for (int c = 0; c < columns; ++c) {
            TColumn& column = rows.Columns[size_t(c)];
            const int storage = sqlite3_column_type(st, c);
            if (column.Type == ftUnknown && storage != SQLITE_NULL)
                column.Type = TypeOfStorage(storage);
            switch (storage) {
            case SQLITE_INTEGER:
                row.Int(sqlite3_column_int64(st, c));
                break;
            case SQLITE_FLOAT:
                row.Float(sqlite3_column_double(st, c));
                break;
            case SQLITE_TEXT: {
                const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                qsizetype size = sqlite3_column_bytes(st, c);
                if (rows.TrimStrings && column.Type == ftString)
                    size = TrimmedSize(text, size);
                row.Text(text, size);
                break;
            }
            case SQLITE_BLOB:
                row.Blob(static_cast<const char*>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c));
                break;
            default:
                row.Null();
            }
        }
        rows.Append(row);
    }

    TStatement FSt;
    std::optional<TRowBuilder> FRow;
};

// Reads beside other reading statements of its connection: the rows of one
// connection's statements come from one snapshot of the file.
class TSQLiteCursor final : public TDacCursor {
public:
    TSQLiteCursor(TDacEngine& Engine, std::function<void()> Finish, std::unique_ptr<TRowReader> Reader,
                  TLockWait& LockWait)
        : TDacCursor(Engine, std::move(Finish)), FReader(std::move(Reader)), FLockWait(LockWait) {}

protected:
    bool FetchRows(int MaxRows, TRowSet& Rows) override {
        const auto wait = FLockWait.ForStatement();
        const bool more = FReader->Read(MaxRows, &Rows);
        if (!more)
            FReader.reset();  // the statement ends, and with it the read of the file
        return more;
    }
    void Detach() override { FReader.reset(); }

private:
    std::unique_ptr<TRowReader> FReader;
    TLockWait& FLockWait;
};

class TSQLiteEngine final : public TDacEngine {
public:
    TEngineKind Kind() const override { return TEngineKind::SQLite; }

    void Open(const QString& ConnectionName, const QString& ConnectString, const QString& BaseFolder) override {
        const QString source = ConnectionStringValue(ConnectString, QStringLiteral("Data Source"));
        if (source.isEmpty())
            throw EDatabaseError(QStringLiteral("The connection string names no Data Source (database file)"));
        const QString folder = BaseFolder.isEmpty() ? QDir::currentPath() : BaseFolder;
        const QString path = QDir::cleanPath(QDir(folder).absoluteFilePath(source));
        // Creating a database is the administration tool's job ("Mode=Create");
        // a mistyped path must not leave an empty database behind.
        const bool create = ConnectionStringValue(ConnectString, QStringLiteral("Mode"))
                                .compare(u"Create", Qt::CaseInsensitive) == 0;
        if (!create && !QFileInfo::exists(path))
            throw EDatabaseError(QStringLiteral("The database file \"%1\" does not exist")
                                     .arg(QDir::toNativeSeparators(path)));
        // SQLite gives the files it makes beside the database the database's mode.
        if (create) {
            try {
                os::CreateFileWithMode(path, os::SharedPrivateFileMode);
            } catch (const Exception&) {  // SQLite's own open below names what is wrong
            }
        }
        FPath = path;
        FConnectionName = ConnectionName;
        MendSidecarModes(path);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), ConnectionName);
        db.setDatabaseName(path);
        if (!db.open()) {
            const QString message = db.lastError().text();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(ConnectionName);
            throw EDatabaseError(QStringLiteral("Cannot open the database file \"%1\": %2")
                                     .arg(QDir::toNativeSeparators(path), message));
        }
        FDb = *static_cast<sqlite3* const*>(db.driver()->handle().constData());
        try {
            // The settings below already wait on other connections' locks.
            FLockWait.Install(FDb);
            // A page cache and memory map large enough for the charge list keep a
            // whole-list read from seeking page by page through the file. Statement
            // journals stay in memory: a row written with triggers behind it (the
            // charge history) would otherwise write its journal to a file in small pieces.
            ExecScript(QStringLiteral("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL; "
                                      "PRAGMA cache_size = -32768; PRAGMA temp_store = MEMORY; PRAGMA mmap_size = 268435456"));
            CreateSqlFunctions();
            // The first read makes the file's log; made by this connection rather
            // than by the read-only one of the integrity check, the log is removed
            // when this connection closes last.
            ExecScript(QStringLiteral("SELECT 1 FROM sqlite_master LIMIT 1"));
            FWriteGuard.Arm(FDb, path);
        } catch (...) {
            db = QSqlDatabase();
            Close();
            throw;
        }
    }

    void Close() override {
        DetachCursor();
        FWriteGuard.Disarm();
        FDb = nullptr;
        {
            QSqlDatabase db = QSqlDatabase::database(FConnectionName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(FConnectionName);
    }

    QString DatabaseName() const override { return QFileInfo(FPath).completeBaseName(); }

    std::unique_ptr<TNamedLocks> CreateNamedLocks() override { return NewFileNamedLocks(FPath); }

    void SetLockTimeout(int Msecs) override { FLockWait.SetTimeout(Msecs); }

    // A file has no server that could go silent: waits are the lock timeout's alone.
    void SetCommandTimeout(int /*Msecs*/) override {}
    bool Alive() override { return FDb != nullptr; }

    void ExecScript(const QString& Sql) override {
        const auto wait = FLockWait.ForStatement();
        BeforeStatement(false);  // a script returns no rows: it is run to write
        char* error = nullptr;
        if (sqlite3_exec(FDb, Sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(FDb));
            sqlite3_free(error);
            ThrowSQLiteError(FDb, FPath, message);
        }
    }

    qint64 Execute(const QString& Sql, const QVariantList& Values, TRowSet* Rows) override {
        const auto wait = FLockWait.ForStatement();
        TRowReader reader(FDb, FPath, Sql, Values);
        BeforeStatement(reader.ReadOnly());
        if (Rows)
            reader.Describe(*Rows);
        reader.Read(INT_MAX, Rows);
        const qint64 affected = reader.ReadOnly() ? 0 : sqlite3_changes64(FDb);
        if (Rows)
            Rows->RowsAffected = affected;
        return affected;
    }

    QString Placeholder(int Index) const override { return u'?' + QString::number(Index + 1); }

    qint64 ExecuteEach(const QString& Sql, const std::vector<QVariantList>& Rows) override {
        const auto wait = FLockWait.ForStatement();
        TStatement st(FDb, FPath, Sql.toUtf8());
        BeforeStatement(sqlite3_stmt_readonly(st.get()) != 0);
        qint64 affected = 0;
        for (const QVariantList& row : Rows) {
            for (int i = 0; i < row.size(); ++i)
                st.Bind(i + 1, row.at(i));
            int rc;
            while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
            }
            if (rc != SQLITE_DONE)
                st.Fail();
            affected += sqlite3_changes64(FDb);
            sqlite3_reset(st.get());
        }
        return affected;
    }

    bool WritesRowByRow() const override { return true; }

    bool InTransaction() const override { return sqlite3_get_autocommit(FDb) == 0; }
    // Taking the write lock at the start lets a busy database make us wait
    // instead of failing when a read later turns into a write.
    void StartTransaction() override { ExecScript(QStringLiteral("BEGIN IMMEDIATE")); }

    TDacTableInfo DescribeTable(const QString& Name) override {
        TRowSet found;
        Execute(QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'view') AND name = ?1 "
                               "COLLATE NOCASE"),
                {Name}, &found);
        if (found.Rows.empty())
            throw EDatabaseError(QStringLiteral("Table '%1' not found").arg(Name));
        TDacTableInfo info;
        const QString exact = QString::fromUtf8(BytesAt(found.Rows.front(), 0).toByteArray());
        info.SqlName = QuoteName(exact);
        TRowSet columns;
        Execute(QStringLiteral("SELECT name, pk FROM pragma_table_info(?1) ORDER BY cid"), {exact}, &columns);
        std::vector<std::pair<qint64, QString>> keys;
        for (const QByteArray& r : columns.Rows) {
            const QString column = QString::fromUtf8(BytesAt(r, 0).toByteArray());
            info.Columns.append(column);
            if (IntAt(r, 1) > 0)
                keys.emplace_back(IntAt(r, 1), column);
        }
        std::sort(keys.begin(), keys.end());
        for (const auto& k : keys)
            info.KeyColumns.append(k.second);
        return info;
    }

    void CallRoutine(TMSConnection& Connection, const QString& Name, TParams& Params) override {
        const TDacRoutine routine = DacEngines::FindRoutine(Name);
        const bool nested = InTransaction();
        ExecScript(nested ? QStringLiteral("SAVEPOINT dac_routine") : QStringLiteral("BEGIN IMMEDIATE"));
        try {
            routine(Connection, Params);
        } catch (...) {
            ExecScript(nested ? QStringLiteral("ROLLBACK TO dac_routine; RELEASE dac_routine")
                              : QStringLiteral("ROLLBACK"));
            throw;
        }
        ExecScript(nested ? QStringLiteral("RELEASE dac_routine") : QStringLiteral("COMMIT"));
    }

protected:
    std::unique_ptr<TDacCursor> NewCursor(const QString& Sql, const QVariantList& Values, TRowSet& Rows,
                                          std::function<void()> Finish) override {
        const auto wait = FLockWait.ForStatement();
        auto reader = std::make_unique<TRowReader>(FDb, FPath, Sql, Values);
        BeforeStatement(reader->ReadOnly());
        reader->Describe(Rows);
        return std::make_unique<TSQLiteCursor>(*this, std::move(Finish), std::move(reader), FLockWait);
    }

private:
    // A statement that writes waits for the open cursor's rest and the file's check.
    void BeforeStatement(bool AReadOnly) {
        if (AReadOnly)
            return;
        FinishCursor();
        FWriteGuard.BeforeWrite();
    }

    // Each connection holds its own copy of every function, freed with it.
    void CreateSqlFunctions() {
        for (const DacEngines::TSqlFunction& f : DacEngines::SqlFunctions())
            if (sqlite3_create_function_v2(FDb, f.Name.toUtf8().constData(), f.ArgCount, SQLITE_UTF8,
                                           new TBoundSqlFunction{f.Function, this}, CallSqlFunction, nullptr,
                                           nullptr, [](void* p) { delete static_cast<TBoundSqlFunction*>(p); })
                != SQLITE_OK)
                ThrowSQLiteError(FDb, FPath, QString::fromUtf8(sqlite3_errmsg(FDb)));
    }

    sqlite3* FDb = nullptr;
    DacSQLiteIntegrity::TWriteGuard FWriteGuard;
    TLockWait FLockWait;
    QString FPath;
    QString FConnectionName;
};

}  // namespace

std::unique_ptr<TDacEngine> NewSQLiteEngine() { return std::make_unique<TSQLiteEngine>(); }
