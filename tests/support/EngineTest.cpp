/*
 * Makes each test's database, connection and site. TestDatabase creates an SQLite file or a
 * PostgreSQL database and can migrate it. EngineTest::SetUp builds the database and the test's
 * connection, then calls the fixture's SetUpDatabase. TearDown releases them in reverse order.
 * TestSite writes the site file and makes its folder current until it is destroyed.
 */
#include "EngineTest.h"

#include "db/VhSchema.h"

#include <QDir>
#include <stdexcept>

std::string TestEngineName(const testing::TestParamInfo<TestEngine>& AInfo) {
    return AInfo.param == TestEngine::SQLite ? "SQLite" : "PostgreSQL";
}

TestDatabase::TestDatabase(TestEngine AEngine, TestSchema ASchema) : FEngine(AEngine) {
    // Absent leaves creation to the code under test. Empty creates the database, and Migrated also
    // migrates it.
    const bool create = ASchema != TestSchema::Absent;
    if (AEngine == TestEngine::PostgreSQL) {
        FPg = std::make_unique<PgTestDatabase>(create);
    } else if (create) {
        TMSConnection creator;
        // On SQLite, opening with Mode=Create makes the file. The creator is dropped at the end of
        // this block.
        creator.SetConnectString(ConnectString() + QStringLiteral(";Mode=Create"));
        creator.Open();
    }
    if (ASchema == TestSchema::Migrated)
        Migrate();
}

QString TestDatabase::ConnectString() const {
    // FPg exists only for PostgreSQL, so its absence means SQLite.
    return FPg ? FPg->ConnectString()
               : QStringLiteral("Provider=SQLite;Data Source=") + FDir.file(QStringLiteral("test.db"));
}

void TestDatabase::Migrate() {
    TMSConnection connection;
    connection.SetConnectString(ConnectString());
    TVhSchema(connection).Migrate();
}

void EngineTest::SetUp() {
    // Without a test server the database is left unmade, and Database() then throws.
    if (GetParam() == TestEngine::PostgreSQL && !RequirePg())
        return;
    FDatabase = std::make_unique<TestDatabase>(GetParam(), FSchema);
    FConnection = std::make_unique<TMSConnection>();
    FConnection->SetConnectString(FDatabase->ConnectString());
    // Runs last, so a fixture can already use Connection() and Database().
    SetUpDatabase();
}

void EngineTest::TearDown() {
    // The connection closes before its database is dropped.
    FConnection.reset();
    FDatabase.reset();
}

TestDatabase& EngineTest::Database() const {
    // A skipped set-up ends in this error rather than in a null dereference.
    if (!FDatabase)
        throw std::logic_error("the test has no database: its set-up was skipped or failed");
    return *FDatabase;
}

TMSConnection& EngineTest::Connection() const {
    // Called only for its check that the database exists.
    Database();
    return *FConnection;
}

std::unique_ptr<TMSConnection> EngineTest::Connect() const {
    auto connection = std::make_unique<TMSConnection>();
    connection->SetConnectString(Database().ConnectString());
    connection->Open();
    return connection;
}

std::unique_ptr<TMSQuery> EngineTest::Query(const QString& ASql) const {
    auto query = std::make_unique<TMSQuery>();
    query->SetConnection(&Connection());
    query->SetSQL(ASql);
    return query;
}

// FPreviousFolder is taken before the body changes the current folder, so the destructor can
// restore it.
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
