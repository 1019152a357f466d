/*
 * Keeps one database session in a TDacEngine that DoConnect builds from the connection string. A
 * session lost under the program leaves the engine in place but not Alive, so the next Open goes
 * through Reconnect while datasets keep their rows, unless a transaction was last seen open. A
 * session given up without its answer is remembered and ended on the next connect. DacExecute and
 * DacOpenCursor open the connection and bind ":Name" parameters to the engine's placeholders.
 */
#include "platform/dac/MSConnection.h"

#include "platform/core/Errors.h"
#include "platform/dac/ConnectionString.h"
#include "platform/dac/Engines_p.h"
#include "platform/dac/Exec_p.h"
#include "platform/dac/MSQuery.h"
#include "platform/dac/SqlText_p.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

namespace {

const QString kTransactionLost = QStringLiteral(
    "The connection to the database server was lost during a transaction; its changes were not saved.");

// The atomic counter gives each connection its own name, even across threads; Handle finds the Qt
// connection by it.
QString NewConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("dac_connection_%1").arg(++counter);
}

}  // namespace

TMSConnectionOptions::TMSConnectionOptions(TMSConnection* AConnection)
    : QObject(AConnection), FConnection(AConnection) {}

// Applied to the engine only while the session is alive; DoConnect passes the stored value to each
// new engine.
void TMSConnectionOptions::SetDefaultLockTimeout(int AValue) {
    FDefaultLockTimeout = AValue;
    if (FConnection->Connected())
        FConnection->Engine()->SetLockTimeout(AValue);
}

void TMSConnectionOptions::SetCommandTimeout(int AValue) {
    FCommandTimeout = AValue;
    if (FConnection->Connected())
        FConnection->Engine()->SetCommandTimeout(AValue);
}

void TMSConnectionOptions::Assign(const TMSConnectionOptions& ASource) {
    SetDefaultLockTimeout(ASource.FDefaultLockTimeout);
    SetCommandTimeout(ASource.FCommandTimeout);
    FReconnectAttempts = ASource.FReconnectAttempts;
    FReconnectDelay = ASource.FReconnectDelay;
    FKeepDesignConnected = ASource.FKeepDesignConnected;
    FProvider = ASource.FProvider;
}

TMSConnection::TMSConnection(QObject* AOwner)
    : TComponent(AOwner), FOptions(new TMSConnectionOptions(this)), FConnectionName(NewConnectionName()) {}

// Datasets let go of the connection before its engine closes; datasets already destroyed are null
// QPointers and are skipped.
TMSConnection::~TMSConnection() {
    const QList<QPointer<TCustomDADataSet>> dataSets = FDataSets;  // they unregister while we go
    for (const QPointer<TCustomDADataSet>& ds : dataSets)
        if (ds)
            ds->SetConnection(nullptr);
    if (FEngine)
        FEngine->Close();
}

// On a live session only the transaction state is refreshed, kept as the last seen one for a later
// loss. An engine that exists but is not alive marks a lost session for Reconnect; no engine means
// a first connect.
void TMSConnection::SetConnected(bool AValue) {
    if (AValue) {
        if (Connected()) {
            FTransactionOpen = FEngine->InTransaction();
            return;
        }
        if (FEngine)
            Reconnect();
        else
            DoConnect();
        // Runs before AfterConnect so that the old session is ended before datasets use the new
        // one; a failure here throws and the signal is not emitted.
        EndUnansweredSession();
        emit AfterConnect();
    } else if (FEngine) {
        KeepUnansweredSession();
        emit BeforeDisconnect();
        DoDisconnect();
    }
}

void TMSConnection::KeepUnansweredSession() {
    const QString session = FEngine->UnansweredSession();
    if (!session.isEmpty())
        FUnansweredSession = session;
}

// Until the session given up without its statement's answer has ended, it
// could still do the statement (so that what a new session reads of it is
// not final) and hold its record locks against this very connection.
void TMSConnection::EndUnansweredSession() {
    if (FUnansweredSession.isEmpty())
        return;
    // On failure FUnansweredSession stays set and the new engine is closed, so Connected turns
    // false and the next Open reconnects and tries the end again.
    try {
        FEngine->EndSession(FUnansweredSession);
    } catch (...) {
        FEngine->Close();  // the next use tries again
        throw;
    }
    FUnansweredSession.clear();
}

// Timeouts are set before Open so the opening session has them. FEngine is replaced only after
// Open succeeds, so a failed attempt leaves the closed engine for Reconnect to retry;
// SessionNumber grows only on success.
void TMSConnection::DoConnect() {
    std::unique_ptr<TDacEngine> engine = CreateDacEngine(FConnectString);
    engine->SetLockTimeout(FOptions->DefaultLockTimeout());
    engine->SetCommandTimeout(FOptions->CommandTimeout());
    engine->Open(FConnectionName, FConnectString, FBaseFolder);
    if (std::any_of(FDataSets.cbegin(), FDataSets.cend(),
                    [](const QPointer<TCustomDADataSet>& ds) { return ds && !ds->FetchAll(); }))
        engine->PrepareCursors();
    FEngine = std::move(engine);
    ++FSessionNumber;
}

// The datasets stay open through it; a server that is down for a moment
// (a restart) is waited for a little, a longer outage is told.
void TMSConnection::Reconnect() {
    KeepUnansweredSession();
    FEngine->Close();
    // Statements of the transaction would run without it on a new session.
    if (FTransactionOpen)
        throw EDacConnectionLost(kTransactionLost);
    const DacEngines::TWaiting waiting;
    int delay = FOptions->ReconnectDelay();
    // With the defaults (3 attempts, 250 ms) tries start after 0, 250 and 750 ms of waiting; only
    // EDatabaseError is retried, and the last one becomes EDacConnectionLost with the engine's
    // message. A negative delay sleeps 0.
    for (int attempt = 1;; ++attempt) {
        try {
            DoConnect();
            return;
        } catch (const EDatabaseError& error) {
            if (attempt >= FOptions->ReconnectAttempts())
                throw EDacConnectionLost(
                    QStringLiteral("The connection to the database server was lost and could not be made again."),
                    error.Message());
        }
        QThread::msleep(ulong(qMax(delay, 0)));
        delay *= 2;
    }
}

// FEngine is emptied before Close, so Connected is already false while the engine closes; the
// table cache and the transaction flag go with the session.
void TMSConnection::DoDisconnect() {
    const QList<QPointer<TCustomDADataSet>> dataSets = FDataSets;
    for (const QPointer<TCustomDADataSet>& ds : dataSets)
        if (ds)
            ds->Close();
    FTableInfo.clear();
    FTransactionOpen = false;
    std::unique_ptr<TDacEngine> engine = std::move(FEngine);
    engine->Close();
}

void TMSConnection::ReplaceOptions(TMSConnectionOptions* AOptions) {
    delete FOptions;
    FOptions = AOptions;
}

// While closed the name comes from the string; for SQLite "Data Source=data/shop.db" gives "shop".
QString TMSConnection::Database() const {
    if (FEngine)
        return FEngine->DatabaseName();
    if (DacEngineKind(FConnectString) == TEngineKind::SQLite)
        return QFileInfo(ConnectionStringValue(FConnectString, QStringLiteral("Data Source"))).completeBaseName();
    return ConnectionStringValue(FConnectString, QStringLiteral("Initial Catalog"));
}

TEngineKind TMSConnection::EngineKind() const {
    return FEngine ? FEngine->Kind() : DacEngineKind(FConnectString);
}

TDacEngine* TMSConnection::Engine() const {
    if (!FEngine)
        throw EDatabaseError(QStringLiteral("The connection '%1' is not open").arg(Name()));
    return FEngine.get();
}

QSqlDatabase TMSConnection::Handle() const {
    return Connected() ? QSqlDatabase::database(FConnectionName, false) : QSqlDatabase();
}

// Text without parameters goes to ExecScript, which allows several statements; otherwise each name
// takes the first AParams key equal to it without regard to case, and a missing one throws before
// the statement runs.
void TMSConnection::ExecSQL(const QString& ASql, const QVariantMap& AParams) {
    Open();
    if (DacSql::ParamNames(ASql).isEmpty()) {
        FEngine->ExecScript(ASql);
        return;
    }
    DacExecute(*this, ASql, [&](const QString& name) {
        for (auto it = AParams.cbegin(); it != AParams.cend(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                return it.value();
        throw EDatabaseError(QStringLiteral("No value for parameter '%1'").arg(name));
    }, nullptr);
}

TCustomDADataSet* TMSConnection::CreateDataSet(QObject* AOwner) {
    auto* query = new TMSQuery(AOwner);
    query->SetConnection(this);
    return query;
}

void TMSConnection::StartTransaction() {
    Open();
    FEngine->StartTransaction();
    FTransactionOpen = true;
}

// The flag is cleared before the lost check, so the transaction counts as ended either way and the
// next use may reconnect.
void TMSConnection::Commit() {
    TDacEngine* engine = Engine();
    const bool lost = !engine->Alive();
    FTransactionOpen = false;
    if (lost)
        throw EDacConnectionLost(kTransactionLost);
    engine->Commit();
}

void TMSConnection::Rollback() {
    TDacEngine* engine = Engine();
    FTransactionOpen = false;
    if (engine->Alive())
        engine->Rollback();
    // Otherwise the server has rolled it back with the session.
}

bool TMSConnection::InTransaction() const {
    if (!FEngine)
        return false;
    return FEngine->Alive() ? FEngine->InTransaction() : FTransactionOpen;
}

void TMSConnection::RegisterDataSet(TCustomDADataSet* ADataSet) {
    if (!FDataSets.contains(ADataSet))
        FDataSets.append(ADataSet);
}

void TMSConnection::UnregisterDataSet(TCustomDADataSet* ADataSet) {
    FDataSets.removeAll(ADataSet);
    FDataSets.removeAll(nullptr);
}

// Keyed by the lowercased name, so "Orders" and "ORDERS" share one entry; a miss opens the
// connection and asks the engine.
const TDacTableInfo& TMSConnection::TableInfo(const QString& ATableName) {
    const QString key = ATableName.toLower();
    auto it = FTableInfo.find(key);
    if (it == FTableInfo.end()) {
        Open();
        it = FTableInfo.insert(key, FEngine->DescribeTable(ATableName));
    }
    return it.value();
}

namespace {

// The engine of the opened connection and the statement in its placeholders,
// with the parameters' values in order.
std::pair<TDacEngine*, TBoundStatement> Bind(TMSConnection& Connection, const QString& Sql,
                                       const std::function<QVariant(const QString&)>& ValueOf) {
    // Opens first because Engine throws while closed; values follow ParamNames order and
    // placeholders are rendered by index, so the i-th placeholder gets the i-th value.
    Connection.Open();
    TDacEngine* engine = Connection.Engine();
    TBoundStatement bound;
    for (const QString& name : DacSql::ParamNames(Sql))
        bound.Values.append(ValueOf(name));
    bound.Sql = DacSql::RenderParams(Sql, [engine](int i) { return engine->Placeholder(i); });
    return {engine, bound};
}

}  // namespace

qint64 DacExecute(TMSConnection& Connection, const QString& Sql,
                  const std::function<QVariant(const QString&)>& ValueOf, DacRows::TRowSet* Rows) {
    const auto [engine, bound] = Bind(Connection, Sql, ValueOf);
    return engine->Execute(bound.Sql, bound.Values, Rows);
}

std::unique_ptr<TDacCursor> DacOpenCursor(TMSConnection& Connection, const QString& Sql,
                                          const std::function<QVariant(const QString&)>& ValueOf,
                                          DacRows::TRowSet& Rows, std::function<void()> Finish) {
    const auto [engine, bound] = Bind(Connection, Sql, ValueOf);
    return engine->OpenCursor(bound.Sql, bound.Values, Rows, std::move(Finish));
}
