#pragma once

#include <QString>

// How long sessions opened ahead wait for a connection to take them.
inline constexpr int kPreparedSessionLifeMsecs = 60000;

// Opens Count server sessions of the connection string ahead of the
// connections that will open it, one after another on a thread of their own,
// so that the server's logins overlap what the program does meanwhile. A
// connection whose login is the same takes the next of them as it opens (a
// session lost meanwhile is replaced by a new one); the sessions not taken
// within LifeMsecs end, and so do those left at the program's end. A failed
// login ends the preparation: the connection that takes it reports it. Nothing
// is prepared for a SQLite database or an unreadable connection string.
// Call it from a thread with an event loop, which ends the sessions not taken.
void DacPrepareSessions(const QString& ConnectString, int Count, int LifeMsecs = kPreparedSessionLifeMsecs);
