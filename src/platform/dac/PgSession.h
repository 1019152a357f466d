#pragma once

#include <libpq-fe.h>

class TMSConnection;

// The client library's session of an open PostgreSQL connection, for code
// that measures the engine against the library itself; null for a closed
// connection or another engine. Statements run on it must leave it idle.
PGconn* DacPgSession(const TMSConnection& AConnection);
