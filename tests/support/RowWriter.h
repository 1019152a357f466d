#pragma once

#include "platform/dac/MSConnection.h"

#include <QDeadlineTimer>
#include <QThread>
#include <atomic>
#include <thread>

// A workstation that runs one writing statement after another, each its own
// transaction, on a connection of its own thread, until stopped.
class TRowWriter {
public:
    TRowWriter(const QString& AConnectString, const QString& AInsertSql)
        : FThread([this, AConnectString, AInsertSql] {
              TMSConnection connection;
              connection.SetConnectString(AConnectString);
              while (!FStop) {
                  connection.ExecSQL(AInsertSql);
                  ++FCommitted;
              }
          }) {}
    ~TRowWriter() { Stop(); }
    TRowWriter(const TRowWriter&) = delete;
    TRowWriter& operator=(const TRowWriter&) = delete;

    int Committed() const { return FCommitted; }
    // Waits until ACount statements are committed; false past a generous deadline.
    bool WaitFor(int ACount) const {
        const QDeadlineTimer deadline(30000);
        while (FCommitted < ACount && !deadline.hasExpired()) QThread::msleep(1);
        return FCommitted >= ACount;
    }
    void Stop() {
        FStop = true;
        if (FThread.joinable())
            FThread.join();
    }

private:
    std::atomic<bool> FStop{false};
    std::atomic<int> FCommitted{0};
    std::thread FThread;
};
