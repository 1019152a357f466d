#pragma once

#include <QByteArray>
#include <QString>
#include <libpq-fe.h>
#include <utility>
#include <vector>

// Server logins of the PostgreSQL engine, and the sessions opened ahead of
// the connections that take them (PreparedSessions.h).

// A server login as the client library takes it: keywords and their values.
using TPgLogin = std::vector<std::pair<QByteArray, QByteArray>>;

// The login of a connection string's main session. Throws EDatabaseError
// when its Data Source cannot be read.
TPgLogin PgSessionLogin(const QString& ConnectString);
// The session's name in the server's activity list: program, user and computer.
QString PgSessionName();
// Opens a session of that login and waits for it; never null (a failed
// session holds its error).
PGconn* PgConnect(const TPgLogin& Login);
// A session opened ahead for that very login, waited for when its login is
// under way; null when none was prepared or none is left.
PGconn* TakePreparedPgSession(const TPgLogin& Login);
