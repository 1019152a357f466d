#include "platform/crash/HangWatch.h"
#include "platform/crash/Symbolizer.h"

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// What the watch reported, from its own thread.
struct THangLog {
    std::mutex Mutex;
    QList<crash::THang> Hangs;

    crash::THangWatch::THangHandler Handler() {
        return [this](const crash::THang& AHang) {
            const std::lock_guard lock(Mutex);
            Hangs.append(AHang);
        };
    }
    qsizetype Count() {
        const std::lock_guard lock(Mutex);
        return Hangs.size();
    }
};

// Keeps the user interface thread (the test's) away from its event loop until
// the log holds ACount hangs or the deadline passes.
__attribute__((noinline)) bool BlockUiThreadUntilReported(THangLog& ALog, qsizetype ACount) {
    const auto deadline = steady_clock::now() + 20s;
    while (ALog.Count() < ACount)
        if (steady_clock::now() > deadline)
            return false;
        else
            std::this_thread::sleep_for(1ms);
    return true;
}

void BlockUiThreadFor(milliseconds ATime) {
    const auto end = steady_clock::now() + ATime;
    while (steady_clock::now() < end)
        std::this_thread::sleep_for(1ms);
}

void RunEventLoopFor(milliseconds ATime) {
    QEventLoop loop;
    QTimer::singleShot(ATime, &loop, &QEventLoop::quit);
    loop.exec();
}

QStringList NamedFrames(const QList<quintptr>& AFrames) {
    const crash::TSymbolizer symbolizer(crash::OwnMemoryMap());
    QStringList named;
    for (qsizetype i = 0; i < AFrames.size(); ++i)
        named.append(symbolizer.Describe(AFrames[i], i > 0));
    return named;
}

TEST(HangWatch, ASilentUserInterfaceIsReportedOnceWithItsStackAndAgainAfterItHasRunInBetween) {
    THangLog log;
    const crash::THangWatch watch(log.Handler(), 200ms);

    ASSERT_TRUE(BlockUiThreadUntilReported(log, 1));
    // Still silent, well past the timeout again: the same hang is not reported twice.
    BlockUiThreadFor(600ms);
    EXPECT_EQ(log.Count(), 1);

    RunEventLoopFor(500ms);
    EXPECT_EQ(log.Count(), 1);
    ASSERT_TRUE(BlockUiThreadUntilReported(log, 2));

    const std::lock_guard lock(log.Mutex);
    for (const crash::THang& hang : log.Hangs) {
        EXPECT_GE(hang.SilentMs, 200);
        const QStringList frames = NamedFrames(hang.Frames);
        EXPECT_TRUE(frames.filter(QStringLiteral("BlockUiThreadUntilReported(")).size() == 1)
            << frames.join('\n').toStdString();
    }
}

TEST(HangWatch, AUserInterfaceThatKeepsRunningOrAWatchWithoutTimeoutReportsNothing) {
    THangLog log;
    crash::THangWatch watch(log.Handler(), 1000ms);
    RunEventLoopFor(1500ms);
    EXPECT_EQ(log.Count(), 0);

    watch.SetTimeout(0ms);
    EXPECT_EQ(watch.Timeout(), 0ms);
    BlockUiThreadFor(500ms);
    RunEventLoopFor(50ms);
    EXPECT_EQ(log.Count(), 0);
}

} // namespace
