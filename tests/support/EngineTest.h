#pragma once

#include "PgHarness.h"
#include "TempDir.h"
#include "platform/dac/MSConnection.h"

#include <gtest/gtest.h>
#include <QString>
#include <memory>
#include <string>

enum class TestEngine { SQLite, PostgreSQL };

// "SQLite" or "PostgreSQL", for the names of parameterised tests.
std::string TestEngineName(const testing::TestParamInfo<TestEngine>& AInfo);

// An empty database for one test: an SQLite file in a temporary folder, or a
// fresh database on the PostgreSQL test server (check RequirePg() first).
// It goes with the object.
class TestDatabase {
public:
    explicit TestDatabase(TestEngine AEngine);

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

// Base of tests that run once per engine on a migrated database:
//
//   class ChargeTest : public EngineTest {};
//   TEST_P(ChargeTest, Something) { Connection().ExecSQL(...); }
//   INSTANTIATE_ENGINE_TESTS(ChargeTest);
//
// A PostgreSQL run is skipped without a test server (failed when CI=true).
class EngineTest : public testing::TestWithParam<TestEngine> {
protected:
    void SetUp() override;
    void TearDown() override;

    TestDatabase& Database() { return *FDatabase; }
    // A connection of the test to the database (opened on first use).
    TMSConnection& Connection() { return *FConnection; }

private:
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
