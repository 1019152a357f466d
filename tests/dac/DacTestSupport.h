#pragma once

#include "platform/core/Errors.h"
#include "support/EngineTest.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

// The message of the EDatabaseError that f throws; empty (and a failure) when none.
template <typename F>
QString DatabaseErrorOf(F f) {
    try {
        f();
    } catch (const EDatabaseError& e) {
        return e.Message();
    }
    ADD_FAILURE() << "no EDatabaseError";
    return QString();
}

// Lets the program run its events until ADone holds (or a generous deadline passes).
inline bool WaitFor(const std::function<bool()>& ADone) {
    const QDeadlineTimer deadline(30000);
    while (!ADone() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return ADone();
}
