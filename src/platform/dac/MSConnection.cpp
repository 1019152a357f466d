#include "platform/dac/MSConnection.h"

#include "platform/core/Errors.h"
#include "platform/dac/ConnectionString.h"
#include "platform/dac/Exec_p.h"
#include "platform/dac/MSQuery.h"
#include "platform/dac/SqlText_p.h"

#include <QAtomicInteger>
#include <QFileInfo>

namespace {

QString NewConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("dac_connection_%1").arg(++counter);
}

}  // namespace

TMSConnectionOptions::TMSConnectionOptions(TMSConnection* AConnection)
    : QObject(AConnection), FConnection(AConnection) {}

void TMSConnectionOptions::SetDefaultLockTimeout(int AValue) {
    FDefaultLockTimeout = AValue;
    if (FConnection->Connected())
        FConnection->Engine()->SetLockTimeout(AValue);
}

void TMSConnectionOptions::Assign(const TMSConnectionOptions& ASource) {
    SetDefaultLockTimeout(ASource.FDefaultLockTimeout);
    FKeepDesignConnected = ASource.FKeepDesignConnected;
    FProvider = ASource.FProvider;
}

TMSConnection::TMSConnection(QObject* AOwner)
    : TComponent(AOwner), FOptions(new TMSConnectionOptions(this)), FConnectionName(NewConnectionName()) {}

TMSConnection::~TMSConnection() {
    const QList<QPointer<TCustomDADataSet>> dataSets = FDataSets;  // they unregister while we go
    for (const QPointer<TCustomDADataSet>& ds : dataSets)
        if (ds)
            ds->SetConnection(nullptr);
    if (FEngine)
        FEngine->Close();
}

void TMSConnection::SetConnected(bool AValue) {
    if (AValue == Connected())
        return;
    if (AValue) {
        DoConnect();
        emit AfterConnect();
    } else {
        emit BeforeDisconnect();
        DoDisconnect();
    }
}

void TMSConnection::DoConnect() {
    std::unique_ptr<TDacEngine> engine = CreateDacEngine(FConnectString);
    engine->SetLockTimeout(FOptions->DefaultLockTimeout());
    engine->Open(FConnectionName, FConnectString, FBaseFolder);
    FEngine = std::move(engine);
}

void TMSConnection::DoDisconnect() {
    const QList<QPointer<TCustomDADataSet>> dataSets = FDataSets;
    for (const QPointer<TCustomDADataSet>& ds : dataSets)
        if (ds)
            ds->Close();
    FTableInfo.clear();
    std::unique_ptr<TDacEngine> engine = std::move(FEngine);
    engine->Close();
}

void TMSConnection::ReplaceOptions(TMSConnectionOptions* AOptions) {
    delete FOptions;
    FOptions = AOptions;
}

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
    return FEngine ? QSqlDatabase::database(FConnectionName, false) : QSqlDatabase();
}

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
}

void TMSConnection::Commit() { Engine()->Commit(); }
void TMSConnection::Rollback() { Engine()->Rollback(); }
bool TMSConnection::InTransaction() const { return FEngine && FEngine->InTransaction(); }

void TMSConnection::RegisterDataSet(TCustomDADataSet* ADataSet) {
    if (!FDataSets.contains(ADataSet))
        FDataSets.append(ADataSet);
}

void TMSConnection::UnregisterDataSet(TCustomDADataSet* ADataSet) {
    FDataSets.removeAll(ADataSet);
    FDataSets.removeAll(nullptr);
}

const TDacTableInfo& TMSConnection::TableInfo(const QString& ATableName) {
    const QString key = ATableName.toLower();
    auto it = FTableInfo.find(key);
    if (it == FTableInfo.end())
        it = FTableInfo.insert(key, Engine()->DescribeTable(ATableName));
    return it.value();
}

qint64 DacExecute(TMSConnection& Connection, const QString& Sql,
                  const std::function<QVariant(const QString&)>& ValueOf, DacRows::TRowSet* Rows) {
    Connection.Open();
    TDacEngine* engine = Connection.Engine();
    QVariantList values;
    for (const QString& name : DacSql::ParamNames(Sql))
        values.append(ValueOf(name));
    const QString rendered = DacSql::RenderParams(Sql, [engine](int i) { return engine->Placeholder(i); });
    return engine->Execute(rendered, values, Rows);
}
