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

// How long an answer may take before the wait is shown.
constexpr int kMomentMsecs = 200;
// How often a wait lets the wait hook keep the windows going.
constexpr int kSliceMsecs = 50;

// Tells the wait hook of a wait for a database while it lives.
class TWaiting {
public:
    TWaiting();
    ~TWaiting();
    TWaiting(const TWaiting&) = delete;
    TWaiting& operator=(const TWaiting&) = delete;

    // Lets the hook keep the windows going; true once the user has asked to stop waiting.
    bool GoOn();

private:
    TDacWaitHook FHook;  // the hook told of the start, so that the end goes to it too
    bool FStopAsked = false;
};

// True while a wait is told to the wait hook, which may run the program's
// events meanwhile: what they run must leave the connections alone.
bool Waiting();

}  // namespace DacEngines
