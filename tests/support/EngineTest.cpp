#include "EngineTest.h"

#include "db/VhSchema.h"

#include <QDir>

std::string TestEngineName(const testing::TestParamInfo<TestEngine>& AInfo) {
    return AInfo.param == TestEngine::SQLite ? "SQLite" : "PostgreSQL";
}

TestDatabase::TestDatabase(TestEngine AEngine) : FEngine(AEngine) {
    if (AEngine == TestEngine::PostgreSQL) {
        FPg = std::make_unique<PgTestDatabase>();
        return;
    }
    TMSConnection creator;
    creator.SetConnectString(ConnectString() + QStringLiteral(";Mode=Create"));
    creator.Open();
}

QString TestDatabase::ConnectString() const {
    return FPg ? FPg->ConnectString()
               : QStringLiteral("Provider=SQLite;Data Source=") + FDir.file(QStringLiteral("test.db"));
}

void TestDatabase::Migrate() {
    TMSConnection connection;
    connection.SetConnectString(ConnectString());
    TVhSchema(connection).Migrate();
}

void EngineTest::SetUp() {
    if (GetParam() == TestEngine::PostgreSQL && !RequirePg())
        return;
    FDatabase = std::make_unique<TestDatabase>(GetParam());
    FDatabase->Migrate();
    FConnection = std::make_unique<TMSConnection>();
    FConnection->SetConnectString(FDatabase->ConnectString());
}

void EngineTest::TearDown() {
    // The connection closes before its database is dropped.
    FConnection.reset();
    FDatabase.reset();
}

TestSite::TestSite(const QByteArray& AIniText) : FPreviousFolder(QDir::currentPath()) {
    Rewrite(AIniText);
    QDir::setCurrent(Folder());
}

TestSite::~TestSite() {
    QDir::setCurrent(FPreviousFolder);
}

void TestSite::Rewrite(const QByteArray& AIniText) const {
    FDir.write(QStringLiteral("Varnholt.Cfg/Varnholt.ini"), AIniText);
}
