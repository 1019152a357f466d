#pragma once

#include "StalledBackend.h"

#include <QString>

#include <optional>

class TMSConnection;

// What becomes of a stopped server session once the program has given its
// statement up.
enum class TStallFate {
    Ended,   // the program ends it; it never does the statement
    DoesIt,  // new sessions are turned away until it goes on: the program cannot end it, and it does the statement
    // New sessions are turned away while the program gives the statement up;
    // then it stays stopped while the program looks, until Resume.
    StaysStopped,
};

// The server process APid of a test's session (proven by RequireLocalBackend)
// stopped as a server that stops answering, and its fate played through the
// wait hook, which it holds while it lives: the first wait that ends is the
// statement's, given up. AUserCancels: the hook asks every wait to stop, as
// the user's Cancel. AWatcher, another connection to the same database, looks
// at the server's sessions. New sessions are let in again, and the process
// goes on, whatever ends the test.
class TStalledSession {
public:
    TStalledSession(TMSConnection& AWatcher, qint64 APid, TStallFate AFate, bool AUserCancels = false);
    ~TStalledSession();
    TStalledSession(const TStalledSession&) = delete;
    TStalledSession& operator=(const TStalledSession&) = delete;

    bool Stopped() const { return FStopped && FStopped->Stopped(); }
    // Lets the process go on and waits, with a generous deadline, until it has
    // ended; false when it lives on.
    bool Resume();

private:
    void StatementGivenUp();
    bool Lives() const;

    TMSConnection& FWatcher;
    const qint64 FPid;
    const TStallFate FFate;
    std::optional<TStalledBackend> FStopped;
    bool FCutOff = false;
    bool FGivenUp = false;
};
