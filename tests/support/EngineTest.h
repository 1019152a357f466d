#pragma once

#include "PgHarness.h"
#include "TempDir.h"
#include "platform/dac/MSConnection.h"
#include "platform/dac/MSQuery.h"

#include <gtest/gtest.h>
#include <QString>
#include <memory>
#include <string>

enum class TestEngine { SQLite, PostgreSQL };

// "SQLite" or "PostgreSQL", for the names of parameterised tests.
std::string TestEngineName(const testing::TestParamInfo<TestEngine>& AInfo);

// What a test's database holds when the test begins.
enum class TestSchema {
    Migrated,  // every migration of the schema applied
    Empty,     // a database without any table
    Absent,    // only its name: the code under test creates the database
};

// A database for one test: an SQLite file in a temporary folder, or a database
// with a name of its own on the PostgreSQL test server (check RequirePg() first).
// It goes with the object.
class TestDatabase {
public:
    explicit TestDatabase(TestEngine AEngine, TestSchema ASchema = TestSchema::Empty);

    TestEngine Engine() const { return FEngine; }
    // The program's connection string of the database (SQLite: an absolute file).
    QString ConnectString() const;
    // Applies every migration of the schema.
    void Migrate();

private:
    TestEngine FEngine;
    TestDir FDir;
    std::unique_ptr<PgTestDatabase> FPg;
};

// Base of tests that run once per engine on a database of their own:
//
//   class ChargeTest : public EngineTest {
//   protected:
//       void SetUpDatabase() override { Connection().ExecSQL(...); }
//   };
//   TEST_P(ChargeTest, Something) { Connection().ExecSQL(...); }
//   INSTANTIATE_ENGINE_TESTS(ChargeTest);
//
// A PostgreSQL run is skipped without a test server, and failed when CI=true;
// either way the database is not made and SetUpDatabase does not run.
class EngineTest : public testing::TestWithParam<TestEngine> {
protected:
    explicit EngineTest(TestSchema ASchema = TestSchema::Migrated) : FSchema(ASchema) {}

    void SetUp() override;
    void TearDown() override;
    // A fixture's own preparation of the database; runs only once the database is there.
    virtual void SetUpDatabase() {}

    TestDatabase& Database() const;
    // The test's connection to the database (opened on first use).
    TMSConnection& Connection() const;
    // Another open connection to the database, as another workstation has.
    std::unique_ptr<TMSConnection> Connect() const;
    // A query with ASql on the test's connection.
    std::unique_ptr<TMSQuery> Query(const QString& ASql) const;

    bool IsPg() const { return GetParam() == TestEngine::PostgreSQL; }
    // The statement written for this test's engine.
    QString Sql(const QString& ASQLite, const QString& APostgreSQL) const {
        return IsPg() ? APostgreSQL : ASQLite;
    }

private:
    TestSchema FSchema;
    std::unique_ptr<TestDatabase> FDatabase;
    std::unique_ptr<TMSConnection> FConnection;
};

#define INSTANTIATE_ENGINE_TESTS(Suite)                                                                   \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), \
                             TestEngineName)

// A site on disk, found the way programs find theirs: a folder holding
// "Varnholt.Cfg/Varnholt.ini", made the current folder while the object lives.
class TestSite {
public:
    // Writes the site file with AIniText.
    explicit TestSite(const QByteArray& AIniText);
    ~TestSite();
    TestSite(const TestSite&) = delete;
    TestSite& operator=(const TestSite&) = delete;

    QString Folder() const { return FDir.path(); }
    QString IniPath() const { return FDir.file(QStringLiteral("Varnholt.Cfg/Varnholt.ini")); }
    // Replaces the site file's text.
    void Rewrite(const QByteArray& AIniText) const;

private:
    TestDir FDir;
    QString FPreviousFolder;
};
