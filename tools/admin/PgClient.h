#pragma once

#include <QString>
#include <QStringList>

// The PostgreSQL client programs (pg_dump, pg_restore) run on a site's database.

// The path of the client program AProgram: in the folder APgBin when given,
// otherwise on PATH, then in the newest /usr/lib/postgresql/<version>/bin.
// Throws Exception saying where it was looked for.
QString FindPgClient(const QString& AProgram, const QString& APgBin);

// The libpq connection text of the program's PostgreSQL connection string,
// without its password: host, port, database, user and connect timeout, each
// quoted, so that no value can add settings of its own.
QString PgConnectionInfo(const QString& AConnectString);

// Runs the client program AProgram (found by FindPgClient) with the database
// of AConnectString and then AArgs, never waiting for a password at a
// terminal. The password travels in the program's environment (PGPASSWORD),
// never on its command line nor in a file. Throws Exception with what the
// program wrote to its error output when it fails.
void RunPgClient(const QString& AProgram, const QString& APgBin, const QString& AConnectString,
                 const QStringList& AArgs);

// The connection string signs on as the operating-system user (Integrated Security SSPI, True or Yes).
bool UsesOperatingSystemUser(const QString& AConnectString);
