#pragma once

#include "platform/dac/Engine.h"

#include <QHash>
#include <QList>

std::unique_ptr<TDacEngine> NewSQLiteEngine();
std::unique_ptr<TDacEngine> NewPgEngine();

namespace DacEngines {

// The registered routine of that name (";n" group suffix ignored); throws when none.
TDacRoutine FindRoutine(const QString& Name);
// The routine name without a ";n" group suffix.
QString RoutineName(const QString& Name);

struct TSqlFunction {
    QString Name;
    int ArgCount;
    TDacSqlDataFunction Function;
};
// The functions registered for SQLite statements.
const QList<TSqlFunction>& SqlFunctions();
// The functions through which SQLite statements read the session identity
// (SessionIdentity.h); every SQLite connection has them.
QList<TSqlFunction> SessionIdentityFunctions();

// Tells the wait hook of a wait for the server while it lives.
class TWaiting {
public:
    TWaiting();
    ~TWaiting();
    TWaiting(const TWaiting&) = delete;
    TWaiting& operator=(const TWaiting&) = delete;

private:
    TDacWaitHook FHook;  // the hook told of the start, so that the end goes to it too
};

}  // namespace DacEngines
