#pragma once

#include <QString>

class TMSConnection;

// Stops the PostgreSQL server process of one session, as a server that stops
// answering, and has it go on again whatever ends the test: when the object
// goes, and, should the test process die first (a time-out, a sanitizer's
// abort), through a small watcher process that outlives it.
class TStalledBackend {
public:
    // Why AProcessId may not be stopped: empty only when it is proven to be a
    // server process on this machine that serves a session of ADatabase (its
    // program is the server's and its process title names the database). A
    // server elsewhere reports numbers of its own machine's processes.
    static QString WhyNotLocalBackend(qint64 AProcessId, const QString& ADatabase);

    // Stops AProcessId, which WhyNotLocalBackend has proven.
    explicit TStalledBackend(qint64 AProcessId);
    ~TStalledBackend();
    TStalledBackend(const TStalledBackend&) = delete;
    TStalledBackend& operator=(const TStalledBackend&) = delete;

    // False when the process could not be stopped.
    bool Stopped() const { return FStopped; }

private:
    qint64 FProcessId;
    bool FStopped = false;
    int FWatcherPipe = -1;
    qint64 FWatcher = -1;
};

// The server process of AConnection's session (opened first when closed).
qint64 SessionProcess(TMSConnection& AConnection);
// True when AProcessId may be stopped (see WhyNotLocalBackend); otherwise the
// running test is skipped, or failed when CI=true, and false is returned:
// call it first and return when it says false.
bool RequireLocalBackend(qint64 AProcessId, const QString& ADatabase);
