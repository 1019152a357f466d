#pragma once

#include "platform/core/Errors.h"
#include "platform/dac/MSConnection.h"
#include "platform/dac/MSQuery.h"
#include "support/EngineTest.h"

#include <gtest/gtest.h>
#include <memory>

// The message of the EDatabaseError that f throws; empty (and a failure) when none.
template <typename F>
QString DatabaseErrorOf(F f) {
    try {
        f();
    } catch (const EDatabaseError& e) {
        return e.Message();
    }
    ADD_FAILURE() << "no EDatabaseError";
    return QString();
}

// Base of the data-access tests: one empty database per test on each engine
// (a PostgreSQL run needs the test server), with an open connection to it.
class DacTest : public testing::TestWithParam<TestEngine> {
protected:
    void SetUp() override {
        if (GetParam() == TestEngine::PostgreSQL && !RequirePg())
            return;
        Db = std::make_unique<TestDatabase>(GetParam());
        Conn = Connect();
    }

    // Another connection to the test database, as another user would have.
    std::unique_ptr<TMSConnection> Connect() const {
        auto c = std::make_unique<TMSConnection>();
        c->SetConnectString(Db->ConnectString());
        c->Open();
        return c;
    }

    // A query on the test connection.
    std::unique_ptr<TMSQuery> Query(const QString& sql) const {
        auto q = std::make_unique<TMSQuery>();
        q->SetConnection(Conn.get());
        q->SetSQL(sql);
        return q;
    }

    bool IsPg() const { return GetParam() == TestEngine::PostgreSQL; }
    // The statement written for this test's engine.
    QString Sql(const QString& sqlite, const QString& pg) const { return IsPg() ? pg : sqlite; }

    std::unique_ptr<TestDatabase> Db;
    std::unique_ptr<TMSConnection> Conn;  // closes before the database goes
};

#define INSTANTIATE_DAC_TESTS(Suite) \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), TestEngineName)
