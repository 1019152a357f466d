#pragma once

#include <QString>

// The PostgreSQL server of the tests. CHARGECFG_TEST_PG holds a connection
// string in the program's own form, without Initial Catalog, for a role that
// may create databases (scripts/start-test-postgres.sh prints one).

// The server's connection string; empty when the variable is not set.
QString PgServerConnectString();

// The role that the tests' sites log in as, with a program role's rights in
// each test database (scripts/start-test-postgres.sh makes it, with the
// password of the server's connection string).
inline const QString PgProgramRole = QStringLiteral("chargecfg_program");

// AConnectString with the program role in place of its user.
QString AsPgProgramRole(const QString& AConnectString);

// True when the server is configured. Otherwise the running test is skipped,
// or failed when CI=true (where a missing server must not pass unnoticed),
// and false is returned: call it first and return when it says false.
bool RequirePg();

// Turns new sessions to ADatabase away, or lets them in again; the sessions
// open stay. Said from the server's maintenance database, as the server wants it.
void AllowPgConnections(const QString& ADatabase, bool AAllow);

// A fresh database on the test server for one test, with a name of its own;
// dropped with its sessions when the object goes. Requires RequirePg().
class PgTestDatabase {
public:
    // ACreate false only reserves the name (for code that creates the database itself).
    explicit PgTestDatabase(bool ACreate = true);
    ~PgTestDatabase();
    PgTestDatabase(const PgTestDatabase&) = delete;
    PgTestDatabase& operator=(const PgTestDatabase&) = delete;

    QString Name() const { return FName; }
    // The server's connection string with Initial Catalog set to this database.
    QString ConnectString() const;

private:
    QString FName;
};
