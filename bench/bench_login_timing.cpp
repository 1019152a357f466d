// A wrong login for a user who exists and for a name that does not, paired in
// one process on each engine: their median times and the ratio (unknown /
// known, aim 0.9-1.1), so that the time of an answer does not tell which names
// exist. Prints figures for SQLite and, with CHARGECFG_TEST_PG set, for PostgreSQL.
#include "db/VhServerRoutines.h"
#include "platform/dac/MSConnection.h"
#include "support/EngineTest.h"
#include "support/LoginCall.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kPairs = 40;

double Median(std::vector<double> AValues) {
    std::sort(AValues.begin(), AValues.end());
    return AValues[AValues.size() / 2];
}

double TimedLogin(TMSConnection& AConnection, const QString& AUserName) {
    QElapsedTimer timer;
    timer.start();
    CallLogin(AConnection, AUserName, QStringLiteral("WRONGPASS9"));
    return double(timer.nsecsElapsed()) / 1e6;
}

void Run(const char* AEngine, TestDatabase& ADatabase) {
    ADatabase.Migrate();
    TMSConnection connection;
    connection.SetConnectString(ADatabase.ConnectString());
    connection.ExecSQL(QStringLiteral("INSERT INTO Users (UserName, PerNo, UniqueKey) VALUES ('JSMITH', '1', 'U1')"));
    SetPasswordAsAdministrator(connection, QStringLiteral("JSMITH"), QStringLiteral("SECRET123"));
    // Neither name may lock during the run: a locked account answers without a comparison.
    connection.ExecSQL(QStringLiteral("INSERT INTO SHAREDINI (VariableGroup, VariableId, VariableValue, UniqueKey) "
                                      "VALUES ('Login', 'LockoutAttempts', '0', 'S1')"));
    TimedLogin(connection, QStringLiteral("JSMITH"));
    TimedLogin(connection, QStringLiteral("NOBODY"));
    std::vector<double> known;
    std::vector<double> unknown;
    for (int pair = 0; pair < kPairs; ++pair) {
        known.push_back(TimedLogin(connection, QStringLiteral("JSMITH")));
        unknown.push_back(TimedLogin(connection, QStringLiteral("NOBODY")));
    }
    const double knownMs = Median(known);
    const double unknownMs = Median(unknown);
    std::printf("%s: wrong login, median of %d: known name %.2f ms, unknown name %.2f ms, ratio %.3f\n", AEngine,
                kPairs, knownMs, unknownMs, unknownMs / knownMs);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    RegisterVhServerRoutines();
    {
        TestDatabase sqlite(TestEngine::SQLite);
        Run("SQLite", sqlite);
    }
    if (PgServerConnectString().isEmpty()) {
        std::printf("PostgreSQL: skipped (CHARGECFG_TEST_PG is not set)\n");
        return 0;
    }
    TestDatabase pg(TestEngine::PostgreSQL);
    Run("PostgreSQL", pg);
    return 0;
}
