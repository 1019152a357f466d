#include "platform/core/Errors.h"
#include "platform/crash/ErrorCapture.h"
#include "platform/os/OsServices.h"

#include <QFileInfo>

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
// A function of this file only, which the program file does not export.
[[gnu::noinline]] static void ThrowFromStaticFunction() { throw std::range_error("static"); }
[[gnu::noinline]] void ReadPastTheEnd() {
    const std::vector<int> values{1};
    [[maybe_unused]] const int value = values.at(static_cast<size_t>(values.size()) + 1);
}

} // namespace crashtest

namespace {

// A function the program file does not export: named from its symbol table all the same.
[[gnu::noinline]] void ThrowFromHiddenFunction() { throw std::runtime_error("hidden"); }

// The trace line of a return address inside AFunction of this program file.
QString FrameIn(void (*AFunction)(), const QString& AName, quintptr AReturnAddress) {
    const quintptr start = reinterpret_cast<quintptr>(AFunction);
    return QStringLiteral("crash_tests(%1+0x%2) [0x%3]")
        .arg(AName)
        .arg(quint64(AReturnAddress - start), 0, 16)
        .arg(quint64(AReturnAddress), 16, 16, QLatin1Char('0'));
}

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
    QString ThrowingFunction; // the thrower's name in the innermost frame
};

TEST(CrashCapture, TellsTheExactClassTheMessageAndTheThrowingFunction) {
    const TCaptureCase cases[] = {
        {crashtest::ThrowDatabaseError, "EDatabaseError", "The disk is gone",
         "crashtest::ThrowDatabaseError()"},
        {crashtest::ThrowException, "Exception", "Plain", "crashtest::ThrowException()"},
        {crashtest::ThrowLogicError, "std::logic_error", "broken rule", "crashtest::ThrowLogicError()"},
        {ThrowFromHiddenFunction, "std::runtime_error", "hidden",
         "(anonymous namespace)::ThrowFromHiddenFunction()"},
        {crashtest::ThrowFromStaticFunction, "std::range_error", "static",
         "crashtest::ThrowFromStaticFunction()"},
    };
    for (const TCaptureCase& c : cases) {
        SCOPED_TRACE(c.ClassName.toStdString());
        const crash::TErrorInfo info = CaptureThrowOf(c.Thrower);
        EXPECT_EQ(info.ClassName, c.ClassName);
        EXPECT_EQ(info.Message, c.Message);
        ASSERT_FALSE(info.StackTrace.isEmpty());
        EXPECT_EQ(info.StackTrace.first(), FrameIn(c.Thrower, c.ThrowingFunction, info.Address));
        EXPECT_EQ(info.ModuleName, os::ProgramFileName());
        EXPECT_TRUE(info.When.isValid());
    }
}

TEST(CrashCapture, AnErrorThrownInsideTheRuntimeLibraryIsCaughtThereAsWell) {
    const crash::TErrorInfo info = CaptureThrowOf(crashtest::ReadPastTheEnd);
    EXPECT_EQ(info.ClassName, "std::out_of_range");
    EXPECT_EQ(info.Message, "vector::_M_range_check: __n (which is 2) >= this->size() (which is 1)");
    ASSERT_GE(info.StackTrace.size(), 2);
    EXPECT_TRUE(info.StackTrace.first().startsWith("libstdc++.so.6"))
        << info.StackTrace.first().toStdString();
    EXPECT_TRUE(info.StackTrace.join('\n').contains("crash_tests(crashtest::ReadPastTheEnd()+0x"))
        << info.StackTrace.join('\n').toStdString();
    EXPECT_NE(info.Address, 0u);
    EXPECT_TRUE(QFileInfo(info.ModuleName).fileName().startsWith("libstdc++.so.6"))
        << info.ModuleName.toStdString();
}

TEST(CrashCapture, TheStackTraceLeadsFromTheThrowToItsCallers) {
    const crash::TErrorInfo info = CaptureThrowOf(crashtest::CallThrower);
    ASSERT_GE(info.StackTrace.size(), 2);
    EXPECT_EQ(info.StackTrace[0],
              FrameIn(crashtest::ThrowDatabaseError, "crashtest::ThrowDatabaseError()", info.Address));
    EXPECT_TRUE(info.StackTrace[1].startsWith("crash_tests(crashtest::CallThrower()+0x"))
        << info.StackTrace[1].toStdString();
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
    EXPECT_EQ(first.StackTrace.first(),
              FrameIn(crashtest::ThrowDatabaseError, "crashtest::ThrowDatabaseError()", first.Address));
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
