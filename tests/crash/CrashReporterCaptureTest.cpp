#include "platform/core/Errors.h"
#include "platform/crash/ErrorCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

// Throwing functions with names of their own, so that a stack trace can be checked for them.
namespace crashtest {

[[gnu::noinline]] void ThrowDatabaseError() { throw EDatabaseError(QStringLiteral("The disk is gone")); }
[[gnu::noinline]] void ThrowException() { throw Exception(QStringLiteral("Plain")); }
[[gnu::noinline]] void ThrowLogicError() { throw std::logic_error("broken rule"); }
[[gnu::noinline]] void CallThrower() {
    ThrowDatabaseError();
    // Keeps the call from becoming a jump, which would leave this function off the stack.
    asm volatile("");
}
[[gnu::noinline]] void ReadPastTheEnd() {
    const std::vector<int> values{1};
    [[maybe_unused]] const int value = values.at(static_cast<size_t>(values.size()) + 1);
}

} // namespace crashtest

namespace {

// A function the program file does not export: named by its module and offset, never by a neighbour's name.
[[gnu::noinline]] void ThrowFromHiddenFunction() { throw std::runtime_error("hidden"); }

crash::TErrorInfo CaptureThrowOf(void (*AThrower)()) {
    try {
        AThrower();
    } catch (const std::exception& error) {
        return crash::CaptureError(error);
    }
    return {};
}

struct TCaptureCase {
    void (*Thrower)();
    QString ClassName;
    QString Message;
    QString ThrowingFunction; // how the innermost frame begins
};

TEST(CrashCapture, TellsTheExactClassTheMessageAndTheThrowingFunction) {
    const TCaptureCase cases[] = {
        {crashtest::ThrowDatabaseError, "EDatabaseError", "The disk is gone", "crashtest::ThrowDatabaseError() + 0x"},
        {crashtest::ThrowException, "Exception", "Plain", "crashtest::ThrowException() + 0x"},
        {crashtest::ThrowLogicError, "std::logic_error", "broken rule", "crashtest::ThrowLogicError() + 0x"},
        {ThrowFromHiddenFunction, "std::runtime_error", "hidden", "crash_tests + 0x"},
        // Thrown inside the C++ runtime library, whose own functions export no names: caught as well.
        {crashtest::ReadPastTheEnd, "std::out_of_range",
         "vector::_M_range_check: __n (which is 2) >= this->size() (which is 1)", "libstdc++.so.6 + 0x"},
    };
    for (const TCaptureCase& c : cases) {
        SCOPED_TRACE(c.ClassName.toStdString());
        const crash::TErrorInfo info = CaptureThrowOf(c.Thrower);
        EXPECT_EQ(info.ClassName, c.ClassName);
        EXPECT_EQ(info.Message, c.Message);
        ASSERT_FALSE(info.StackTrace.isEmpty());
        EXPECT_TRUE(info.StackTrace.first().startsWith(c.ThrowingFunction)) << info.StackTrace.first().toStdString();
        EXPECT_NE(info.Address, 0u);
        EXPECT_FALSE(info.ModuleName.isEmpty());
        EXPECT_TRUE(info.When.isValid());
    }
}

TEST(CrashCapture, TheStackTraceLeadsFromTheThrowToItsCallers) {
    const crash::TErrorInfo info = CaptureThrowOf(crashtest::CallThrower);
    ASSERT_GE(info.StackTrace.size(), 2);
    EXPECT_TRUE(info.StackTrace[0].startsWith("crashtest::ThrowDatabaseError() + 0x"));
    EXPECT_TRUE(info.StackTrace[1].startsWith("crashtest::CallThrower() + 0x")) << info.StackTrace[1].toStdString();
}

TEST(CrashCapture, AnErrorThrownWhileAnotherIsHandledKeepsTheFirstOnesThrowSite) {
    crash::TErrorInfo first;
    try {
        crashtest::ThrowDatabaseError();
    } catch (const std::exception& error) {
        try {
            crashtest::ThrowLogicError();
        } catch (const std::exception&) {
        }
        first = crash::CaptureError(error);
    }
    ASSERT_FALSE(first.StackTrace.isEmpty());
    EXPECT_TRUE(first.StackTrace.first().startsWith("crashtest::ThrowDatabaseError()"));
}

TEST(CrashCapture, AnErrorThatWasNeverThrownHasNoThrowSite) {
    const EDatabaseError error(QStringLiteral("made, not thrown"));
    const crash::TErrorInfo info = crash::CaptureError(error);
    EXPECT_EQ(info.ClassName, "EDatabaseError");
    EXPECT_EQ(info.Message, "made, not thrown");
    EXPECT_TRUE(info.StackTrace.isEmpty());
    EXPECT_EQ(info.Address, 0u);
}

} // namespace
