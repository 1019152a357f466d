#include "platform/crash/HangWatch.h"
#include "platform/crash/Symbolizer.h"

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// How long a test waits for something the watch or the event loop must do; far
// beyond what either takes, so that a loaded machine never reaches it.
constexpr milliseconds kDeadline = 60s;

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
    QList<crash::THang> All() {
        const std::lock_guard lock(Mutex);
        return Hangs;
    }
};

// A clock that stands still until the test moves it, and counts who reads it:
// the user interface thread (the test's) reads it for each beat of its event
// loop, the watch's thread for each check.
class TTestClock {
public:
    crash::THangWatch::TClock Function() {
        return [this] {
            // Counted before the time is read, so that a read counted after a move sees the moved time.
            ++(std::this_thread::get_id() == FUiThread ? FUiReads : FWatchReads);
            return milliseconds(FNow.load());
        };
    }
    void Advance(milliseconds AStep) { FNow += AStep.count(); }
    int UiReads() const { return FUiReads.load(); }
    int WatchReads() const { return FWatchReads.load(); }

private:
    const std::thread::id FUiThread = std::this_thread::get_id();
    std::atomic<qint64> FNow{1'000'000};
    std::atomic<int> FUiReads{0};
    std::atomic<int> FWatchReads{0};
};

// True once ADone holds, false when the deadline passed first.
bool WaitUntil(const std::function<bool()>& ADone) {
    const auto deadline = steady_clock::now() + kDeadline;
    while (!ADone())
        if (steady_clock::now() > deadline)
            return false;
        else
            std::this_thread::sleep_for(1ms);
    return true;
}

// Keeps the user interface thread (the test's) away from its event loop until
// the log holds ACount hangs or the deadline passes.
__attribute__((noinline)) bool BlockUiThreadUntilReported(THangLog& ALog, qsizetype ACount) {
    return WaitUntil([&] { return ALog.Count() >= ACount; });
}

// Keeps the user interface thread away from its event loop until the watch has
// finished a whole check of the clock as it is now: the read after the next one
// starts only when the check of the next one is done.
bool BlockUiThreadUntilChecked(const TTestClock& AClock) {
    const int reads = AClock.WatchReads();
    return WaitUntil([&] { return AClock.WatchReads() >= reads + 2; });
}

// Runs the event loop until ADone holds; false when the deadline passed first.
bool RunEventLoopUntil(const std::function<bool()>& ADone) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (ADone())
            loop.exit(1);
    });
    poll.start(1);
    QTimer::singleShot(kDeadline, &loop, [&] { loop.exit(0); });
    return ADone() || loop.exec() == 1;
}

// Runs the event loop until it has beaten at the clock's present time and the
// watch has then finished a whole check.
bool RunEventLoopUntilBeatAndChecked(const TTestClock& AClock) {
    const int beats = AClock.UiReads();
    if (!RunEventLoopUntil([&] { return AClock.UiReads() > beats; }))
        return false;
    const int reads = AClock.WatchReads();
    return RunEventLoopUntil([&] { return AClock.WatchReads() >= reads + 2; });
}

QStringList NamedFrames(const QList<quintptr>& AFrames) {
    const crash::TSymbolizer symbolizer(crash::OwnMemoryMap());
    QStringList named;
    for (qsizetype i = 0; i < AFrames.size(); ++i)
        named.append(symbolizer.Describe(AFrames[i], i > 0));
    return named;
}

TEST(HangWatch, ASilentUserInterfaceIsReportedOnceWithItsStackAndAgainAfterItHasRunInBetween) {
    TTestClock clock;
    THangLog log;
    const crash::THangWatch watch(log.Handler(), 200ms, clock.Function());

    clock.Advance(250ms);
    ASSERT_TRUE(BlockUiThreadUntilReported(log, 1));
    // Still silent, well past the timeout again: the same hang is not reported twice.
    clock.Advance(1000ms);
    ASSERT_TRUE(BlockUiThreadUntilChecked(clock));
    EXPECT_EQ(log.Count(), 1);

    // The loop runs while the clock stands: the watch re-arms and has nothing to report.
    ASSERT_TRUE(RunEventLoopUntilBeatAndChecked(clock));
    EXPECT_EQ(log.Count(), 1);
    clock.Advance(300ms);
    ASSERT_TRUE(BlockUiThreadUntilReported(log, 2));

    const QList<crash::THang> hangs = log.All();
    ASSERT_EQ(hangs.size(), 2);
    // The silence from the last beat of the loop to the check that saw it.
    EXPECT_EQ(hangs[0].SilentMs, 250);
    EXPECT_EQ(hangs[1].SilentMs, 300);
    for (const crash::THang& hang : hangs) {
        const QStringList frames = NamedFrames(hang.Frames);
        EXPECT_EQ(frames.filter(QStringLiteral("BlockUiThreadUntilReported(")).size(), 1)
            << frames.join('\n').toStdString();
    }
}

// Time goes on in steps just short of the timeout, the loop beating after each:
// many timeouts pass in all, and none of them is a hang.
TEST(HangWatch, AUserInterfaceThatKeepsRunningIsNeverReported) {
    TTestClock clock;
    THangLog log;
    const crash::THangWatch watch(log.Handler(), 200ms, clock.Function());
    for (int step = 0; step < 10; ++step) {
        clock.Advance(190ms);
        ASSERT_TRUE(RunEventLoopUntilBeatAndChecked(clock)) << step;
    }
    EXPECT_EQ(log.Count(), 0);
}

TEST(HangWatch, AWatchWithoutTimeoutReportsNothing) {
    TTestClock clock;
    THangLog log;
    crash::THangWatch watch(log.Handler(), 200ms, clock.Function());
    watch.SetTimeout(0ms);
    EXPECT_EQ(watch.Timeout(), 0ms);
    const int reads = clock.WatchReads();
    clock.Advance(24h);
    // Nothing to wait for here: a watch that still checked would read the clock
    // and report within a few milliseconds of this half second.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(log.Count(), 0);
    EXPECT_LE(clock.WatchReads(), reads + 1);  // the one check that may have begun before the change
}

} // namespace
