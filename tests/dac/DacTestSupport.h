#pragma once

#include "platform/core/Errors.h"
#include "support/EngineTest.h"

#include <gtest/gtest.h>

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
