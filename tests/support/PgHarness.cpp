/*
 * Gives each PostgreSQL test a database of its own on the server named by CHARGECFG_TEST_PG, and
 * decides whether such tests run at all. Administration statements go through a fresh connection
 * to the maintenance database "postgres", since a database cannot be created, dropped or closed to
 * new sessions from a session inside itself. A PgTestDatabase creates its database when made,
 * gives out connection strings for it, and when it goes ends the sessions left on it before
 * dropping it.
 */
#include "PgHarness.h"

#include "config/VarnholtCfg.h"
#include "platform/core/Errors.h"
#include "platform/dac/ConnectionString.h"
#include "platform/dac/MSConnection.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QRandomGenerator>

namespace {

// Runs an administration statement on the server's maintenance database.
void ExecOnServer(const QString& Sql, const QVariantMap& Params = {}) {
    TMSConnection server;
    server.SetConnectString(
        ApplyConnectionStringOverlay(PgServerConnectString(), QStringLiteral("Initial Catalog=postgres")));
    server.ExecSQL(Sql, Params);
}

// The process id and a random 64-bit number, written as 16 hex digits padded with zeros, keep the
// names of test programs running side by side and of tests within one program apart: pid 4711
// gives "chargecfg_test_4711_" followed by 16 hex digits.
QString NewDatabaseName() {
    return QStringLiteral("chargecfg_test_%1_%2")
        .arg(QCoreApplication::applicationPid())
        .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

}  // namespace

QString PgServerConnectString() {
    return qEnvironmentVariable("CHARGECFG_TEST_PG");
}

QString AsPgProgramRole(const QString& AConnectString) {
    return WithConnectionStringValue(AConnectString, QStringLiteral("User ID"), PgProgramRole);
}

void AllowPgConnections(const QString& ADatabase, bool AAllow) {
    // The name is quoted as an identifier because it goes into the statement's text, where a
    // parameter cannot stand.
    ExecOnServer(QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS %2")
                     .arg(TDacEngine::QuoteName(ADatabase), AAllow ? QStringLiteral("true") : QStringLiteral("false")));
}

bool RequirePg() {
    if (!PgServerConnectString().isEmpty())
        return true;
    // FAIL and GTEST_SKIP return from the function they are written in, so each sits in a lambda
    // of its own; the outcome is recorded on the running test and RequirePg returns false itself.
    if (qEnvironmentVariable("CI") == QLatin1String("true"))
        [] { FAIL() << "CHARGECFG_TEST_PG is not set; PostgreSQL tests cannot run (CI=true)"; }();
    else
        [] { GTEST_SKIP() << "CHARGECFG_TEST_PG is not set; PostgreSQL tests skipped"; }();
    return false;
}

PgTestDatabase::PgTestDatabase(bool ACreate) : FName(NewDatabaseName()) {
    if (ACreate)
        ExecOnServer(QStringLiteral("CREATE DATABASE %1").arg(FName));
}

PgTestDatabase::~PgTestDatabase() {
    try {
        // Sessions a test left open are ended first; the server itself stops its
        // maintenance workers there, which the test role may not (DROP ... FORCE would try).
        ExecOnServer(
            QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                           "WHERE datname = :Name AND usename IN (current_user, :ProgramRole) "
                           "AND pid <> pg_backend_pid()"),
            {{QStringLiteral("Name"), FName}, {QStringLiteral("ProgramRole"), PgProgramRole}});
        ExecOnServer(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(FName));
    } catch (const Exception& e) {
        // A destructor must not throw, so a failed drop is reported on the running test instead.
        ADD_FAILURE() << "Cannot drop test database " << FName.toStdString() << ": " << e.what();
    }
}

QString PgTestDatabase::ConnectString() const {
    return ApplyConnectionStringOverlay(PgServerConnectString(), QStringLiteral("Initial Catalog=") + FName);
}
