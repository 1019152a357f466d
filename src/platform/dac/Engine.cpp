/*
 * Holds the part of the database layer that both engines share, plus the registries and hooks that
 * serve the whole process. Routines, SQL functions, the wait hook and the settled hook are
 * function-local statics, built on first use. TDacEngine keeps at most one registered TDacCursor
 * in FCursor: a cursor registers itself when it is built, drops out once it has read its last row,
 * and is finished or detached by the engine before conflicting statements or before the engine
 * dies. Named locks are created lazily and get a retry of their releases after each commit or
 * rollback. DacEngineKind and CreateDacEngine pick the engine from the connection string's
 * Provider.
 */
#include "platform/dac/Engine.h"

#include "platform/core/Errors.h"
#include "platform/dac/ConnectionString.h"
#include "platform/dac/Engines_p.h"
#include "platform/dac/NamedLocks_p.h"
#include "platform/dac/RowSet_p.h"

#include <QHash>
#include <QRegularExpression>

namespace {

QHash<QString, TDacRoutine>& Routines() {
    static QHash<QString, TDacRoutine> routines;
    return routines;
}

QList<DacEngines::TSqlFunction>& Functions() {
    // The list starts with the session identity functions, and each registration then adds to it
    // or replaces an entry.
    static QList<DacEngines::TSqlFunction> functions = DacEngines::SessionIdentityFunctions();
    return functions;
}

TDacWaitHook& WaitHook() {
    static TDacWaitHook hook;
    return hook;
}

TDacSettledHook& SettledHook() {
    static TDacSettledHook hook;
    return hook;
}

// TWaiting objects alive on this thread: a wait holds up only its own thread.
thread_local int waits = 0;

}  // namespace

TDacEngine::TDacEngine() = default;
// Detaching here sets the cursor's FEngine to null, so a cursor that outlives its engine throws
// EDacConnectionLost on Fetch instead of reaching the destroyed engine.
TDacEngine::~TDacEngine() { DetachCursor(); }

TDacCursor::TDacCursor(TDacEngine& Engine, std::function<void()> Finish)
    : FEngine(&Engine), FFinish(std::move(Finish)) {
    Engine.FCursor = this;
}

// The cursor clears the slot only while it still holds it, so a cursor that was replaced, finished
// or detached cannot unregister a newer one.
TDacCursor::~TDacCursor() {
    if (FEngine && FEngine->FCursor == this)
        FEngine->FCursor = nullptr;
}

bool TDacCursor::Fetch(int MaxRows, DacRows::TRowSet& Rows) {
    // FDone is checked before FEngine, so a cursor that has read everything keeps answering false
    // even after its engine has closed.
    if (FDone)
        return false;
    if (!FEngine)
        throw EDacConnectionLost(QStringLiteral("The connection closed before every row was read."));
    FDone = !FetchRows(MaxRows, Rows);
    if (FDone && FEngine->FCursor == this)
        FEngine->FCursor = nullptr;  // a finished cursor holds nothing that other statements wait for
    return !FDone;
}

std::unique_ptr<TDacCursor> TDacEngine::OpenCursor(const QString& Sql, const QVariantList& Values,
                                                   DacRows::TRowSet& Rows, std::function<void()> Finish) {
    // Any earlier cursor is finished, and so unregistered, before the new cursor's constructor
    // takes the slot.
    FinishCursor();
    return NewCursor(Sql, Values, Rows, std::move(Finish));
}

void TDacEngine::FinishCursor() {
    // FCursor is cleared before Finish runs, so a statement that Finish runs while it reads the
    // rest finds no cursor and does not call Finish again.
    TDacCursor* cursor = std::exchange(FCursor, nullptr);
    if (cursor && cursor->FFinish)
        cursor->FFinish();
}

void TDacEngine::DetachCursor() {
    if (TDacCursor* cursor = std::exchange(FCursor, nullptr)) {
        cursor->Detach();
        cursor->FEngine = nullptr;
    }
}

TNamedLocks& TDacEngine::NamedLocks() {
    if (!FNamedLocks)
        FNamedLocks = CreateNamedLocks();
    return *FNamedLocks;
}

void TDacEngine::Commit() { EndTransaction(QStringLiteral("COMMIT")); }
void TDacEngine::Rollback() { EndTransaction(QStringLiteral("ROLLBACK")); }

// The named-lock releases are retried whether the COMMIT or ROLLBACK succeeded or threw, and the
// engine's own error is rethrown unchanged.
void TDacEngine::EndTransaction(const QString& Sql) {
    try {
        ExecScript(Sql);
    } catch (...) {
        if (FNamedLocks)
            FNamedLocks->RetryReleases();
        throw;
    }
    if (FNamedLocks)
        FNamedLocks->RetryReleases();
}

bool TDacEngine::TryNamedLock(const QString& Name, const TNamedLockHolder& Holder) {
    return NamedLocks().TryLock(Name, Holder);
}

void TDacEngine::ReleaseNamedLock(const QString& Name) {
    // Release does not create the locks; with none made, there is nothing to release.
    if (FNamedLocks)
        FNamedLocks->Release(Name);
}

std::optional<TNamedLockHolder> TDacEngine::NamedLockHolder(const QString& Name) {
    return NamedLocks().Holder(Name);
}

void TDacEngine::PrepareNamedLocks() { NamedLocks(); }

// For example, three value lists that each affect one row return 3, and an empty Rows runs nothing
// and returns 0.
qint64 TDacEngine::ExecuteEach(const QString& Sql, const std::vector<QVariantList>& Rows) {
    qint64 affected = 0;
    for (const QVariantList& row : Rows)
        affected += Execute(Sql, row, nullptr);
    return affected;
}

// The base class ignores Name and prepares nothing; it is a plain Execute.
qint64 TDacEngine::ExecutePrepared(const QString& /*Name*/, const QString& Sql, const QVariantList& Values) {
    return Execute(Sql, Values, nullptr);
}

QString TDacEngine::SessionId() {
    return NamedLocks().SessionId();
}

void TDacEngine::RegisterSqlFunction(const QString& Name, int ArgCount, TDacSqlFunction Function) {
    // The plain function is wrapped to ignore the engine, so one list holds both sorts of
    // function.
    RegisterSqlDataFunction(Name, ArgCount,
                            [Function = std::move(Function)](TDacEngine&, const QVariantList& Args) {
                                return Function(Args);
                            });
}

void TDacEngine::RegisterSqlDataFunction(const QString& Name, int ArgCount, TDacSqlDataFunction Function) {
    QList<DacEngines::TSqlFunction>& functions = Functions();
    // An entry is replaced only when both the ArgCount and the name match, the name without regard
    // to case. The same name with another ArgCount stays beside it.
    functions.removeIf([&](const DacEngines::TSqlFunction& f) {
        return f.ArgCount == ArgCount && f.Name.compare(Name, Qt::CaseInsensitive) == 0;
    });
    functions.append({Name, ArgCount, std::move(Function)});
}

QVariantList TDacEngine::FirstRow(const QString& Sql, const QVariantList& Values) {
    DacRows::TRowSet rows;
    // Every row of the result is read, but only the first is turned into values, through each
    // column's type.
    Execute(Sql, Values, &rows);
    QVariantList values;
    if (rows.Rows.empty())
        return values;
    for (size_t c = 0; c < rows.Columns.size(); ++c)
        values.append(DacRows::CellValue(rows.Rows.front(), int(c), rows.Columns[c].Type));
    return values;
}

void TDacEngine::RegisterRoutine(const QString& Name, TDacRoutine Routine) {
    // Keys drop a ";n" suffix and are lowercased, so "Calc;1" and "calc" name the same routine.
    Routines().insert(DacEngines::RoutineName(Name).toLower(), std::move(Routine));
}

void TDacEngine::UnregisterRoutine(const QString& Name) {
    Routines().remove(DacEngines::RoutineName(Name).toLower());
}

// For example, a"b becomes "a""b".
QString TDacEngine::QuoteName(const QString& Name) {
    QString inner = Name;
    inner.replace(u'"', QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

void SetDacWaitHook(TDacWaitHook Hook) { WaitHook() = std::move(Hook); }

void SetDacSettledHook(TDacSettledHook Hook) { SettledHook() = std::move(Hook); }

void TellDacSettled(const QString& Sentence) {
    if (SettledHook())
        SettledHook()(Sentence);
}

namespace DacEngines {

const QList<TSqlFunction>& SqlFunctions() { return Functions(); }

TWaiting::TWaiting() : FHook(WaitHook()) {
    // The counter goes up before Begins, so Waiting() is already true inside the hook. The hook is
    // copied when the wait starts, so a hook set during the wait is not told of its steps.
    ++waits;
    if (FHook)
        FHook(TDacWait::Begins);
}

TWaiting::~TWaiting() {
    if (FHook)
        FHook(TDacWait::Ends);
    --waits;
}

bool TWaiting::GoOn() {
    // FStopAsked stays set, so once the user has asked to stop, every later GoOn returns true.
    if (FHook && FHook(TDacWait::GoesOn))
        FStopAsked = true;
    return FStopAsked;
}

bool Waiting() { return waits > 0; }

QString RoutineName(const QString& Name) {
    // For example, " Calc ;2" gives "Calc".
    const qsizetype semicolon = Name.indexOf(u';');
    return (semicolon < 0 ? Name : Name.left(semicolon)).trimmed();
}

TDacRoutine FindRoutine(const QString& Name) {
    const auto it = Routines().constFind(RoutineName(Name).toLower());
    if (it == Routines().constEnd())
        throw EDatabaseError(QStringLiteral("Routine '%1' not found").arg(RoutineName(Name)));
    return it.value();
}

}  // namespace DacEngines

TEngineKind DacEngineKind(const QString& ConnectString) {
    // The Provider is matched first, without regard to case. An empty string has no Provider, so
    // it reaches the emptiness check and gets that message instead of the one for a missing
    // Provider.
    CheckConnectionString(ConnectString);
    const QString provider = ConnectionStringValue(ConnectString, QStringLiteral("Provider"));
    if (provider.compare(u"SQLite", Qt::CaseInsensitive) == 0)
        return TEngineKind::SQLite;
    if (provider.compare(u"PostgreSQL", Qt::CaseInsensitive) == 0)
        return TEngineKind::PostgreSQL;
    if (ConnectString.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("The connection string is empty"));
    if (provider.isEmpty())
        throw EDatabaseError(QStringLiteral("The connection string names no Provider"));
    throw EDatabaseError(QStringLiteral("Unknown database provider '%1'").arg(provider));
}

std::unique_ptr<TDacEngine> CreateDacEngine(const QString& ConnectString) {
    // There are only two kinds, so anything that is not SQLite gets the PostgreSQL engine.
    return DacEngineKind(ConnectString) == TEngineKind::SQLite ? NewSQLiteEngine() : NewPgEngine();
}

QString ExpandSchemaWords(TEngineKind Kind, const QString& Script) {
    const bool sqlite = Kind == TEngineKind::SQLite;
    const QHash<QString, QString> words{
        {QStringLiteral("IDENTITY"), sqlite ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                                            : QStringLiteral("INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")},
        {QStringLiteral("BLOB"), sqlite ? QStringLiteral("BLOB") : QStringLiteral("BYTEA")},
    };
    // \w* also matches "{{}}", whose empty word is not in the table and throws. Words are
    // case-sensitive, so {{blob}} throws too.
    static const QRegularExpression pattern(QStringLiteral("\\{\\{(\\w*)\\}\\}"));
    QString result;
    qsizetype from = 0;
    for (const QRegularExpressionMatch& match : pattern.globalMatch(Script)) {
        const auto word = words.constFind(match.captured(1));
        if (word == words.constEnd())
            throw EDatabaseError(QStringLiteral("Unknown schema word %1").arg(match.captured(0)));
        // The text between matches is copied unchanged. For SQLite, "id {{IDENTITY}}" becomes "id
        // INTEGER PRIMARY KEY AUTOINCREMENT".
        result += QStringView(Script).mid(from, match.capturedStart() - from);
        result += *word;
        from = match.capturedEnd();
    }
    result += QStringView(Script).mid(from);
    return result;
}
