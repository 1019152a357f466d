/*
 * The user interface thread stamps FLastBeat with the clock from a QTimer that fires at a quarter
 * of the timeout, and a worker thread wakes at the same interval to compare that stamp with the
 * clock. Once the silence reaches the timeout, the worker sends SIGUSR2 to the user interface
 * thread. That thread's handler copies its frames into a global buffer and posts a semaphore, and
 * the worker waits up to two seconds for the post before calling the handler with the silence and
 * the frames. The handler fires once per silence and re-arms when a beat comes back or the timeout
 * changes. The signal action and semaphore are process-wide, so only one watch may exist.
 */
#include "platform/crash/HangWatch.h"

#include "platform/crash/SignalFrames.h"

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <ctime>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <semaphore.h>

namespace crash {

namespace {

using namespace std::chrono;

constexpr int StackSignal = SIGUSR2;
// How long the watch waits for the user interface thread to record its stack.
constexpr seconds StackWait{2};

// A quarter of the timeout, so that a hang is seen at most a quarter late;
// at most a second, so that the watch costs nothing noticeable.
milliseconds CheckInterval(qint64 ATimeoutMs) {
    // For example, a timeout of 60000 ms gives 15000, which is clamped to 1000; a timeout of 10 ms
    // gives 2, which is raised to 5.
    return milliseconds(std::clamp<qint64>(ATimeoutMs / 4, 5, 1000));
}

// Where the user interface thread records its stack when asked.
TSignalFrames gUiFrames;
sem_t gUiFramesTaken;

void OnStackSignal(int, siginfo_t*, void* AContext) {
    // sem_post may change errno, so the interrupted user interface code gets its errno value back.
    const int savedErrno = errno;
    CaptureSignalFrames(AContext, gUiFrames);
    sem_post(&gUiFramesTaken);
    errno = savedErrno;
}

} // namespace

class THangWatch::TPrivate {
public:
    TPrivate(THangHandler AOnHang, milliseconds ATimeout, TClock AClock)
        : FOnHang(std::move(AOnHang)), FClock(std::move(AClock)), FUiThread(pthread_self()) {
        // The semaphore exists before the handler that posts it is installed, and the previous
        // action is kept so the destructor can restore it.
        sem_init(&gUiFramesTaken, 0, 0);
        WarmUpSignalFrames();
        struct sigaction action {};
        action.sa_sigaction = OnStackSignal;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(StackSignal, &action, &FPreviousAction);
        QObject::connect(&FBeat, &QTimer::timeout, [this] { FLastBeat.store(NowMs()); });
        SetTimeout(ATimeout);
        // The thread starts last, so Watch only ever sees a fully set-up state.
        FThread = std::thread([this] { Watch(); });
    }

    ~TPrivate() {
        {
            const std::lock_guard lock(FMutex);
            FStop = true;
        }
        FWake.notify_all();
        // Joining first means no TakeUiStack is still using the signal or the semaphore when they
        // are taken down.
        FThread.join();
        sigaction(StackSignal, &FPreviousAction, nullptr);
        sem_destroy(&gUiFramesTaken);
    }

    void SetTimeout(milliseconds ATimeout) {
        const qint64 timeoutMs = std::max<qint64>(ATimeout.count(), 0);
        // The stamp is reset so that time spent under the old or zero timeout is not counted as
        // silence under the new one.
        FLastBeat.store(NowMs());
        {
            const std::lock_guard lock(FMutex);
            // The store happens under the mutex so that Watch cannot miss the notify between
            // reading the timeout and starting to wait.
            FTimeoutMs.store(timeoutMs);
        }
        if (timeoutMs > 0)
            FBeat.start(CheckInterval(timeoutMs));
        else
            FBeat.stop();
        FWake.notify_all();
    }

    milliseconds Timeout() const { return milliseconds(FTimeoutMs.load()); }

private:
    void Watch() {
        bool reported = false;
        std::unique_lock lock(FMutex);
        while (!FStop) {
            const qint64 timeoutMs = FTimeoutMs.load();
            if (timeoutMs == 0) {
                reported = false;
                FWake.wait(lock);
                continue;
            }
            FWake.wait_for(lock, CheckInterval(timeoutMs));
            const qint64 silentMs = NowMs() - FLastBeat.load();
            // If the timeout changed during the wait, the silence was measured for the old
            // setting, so it is discarded.
            if (FStop || FTimeoutMs.load() != timeoutMs)
                continue;
            if (silentMs < timeoutMs) {
                reported = false;
                continue;
            }
            if (reported)
                continue;
            reported = true;
            // The lock is released during the handler so that SetTimeout is not blocked by a slow
            // report.
            lock.unlock();
            FOnHang(THang{silentMs, TakeUiStack()});
            lock.lock();
        }
    }

    QList<quintptr> TakeUiStack() {
        // This drains any post left over from an earlier capture that arrived after its wait had
        // timed out, so it is not taken as the answer to this request.
        while (sem_trywait(&gUiFramesTaken) == 0) {
        }
        if (pthread_kill(FUiThread, StackSignal) != 0)
            return {};
        timespec deadline{};
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_sec += StackWait.count();
        // An interrupted wait retries; a timeout returns an empty stack.
        while (sem_timedwait(&gUiFramesTaken, &deadline) != 0)
            if (errno != EINTR)
                return {};
        return QList<quintptr>(gUiFrames.Frames, gUiFrames.Frames + gUiFrames.Count);
    }

    qint64 NowMs() const { return FClock().count(); }

    THangHandler FOnHang;
    const TClock FClock;
    const pthread_t FUiThread;
    struct sigaction FPreviousAction {};
    QTimer FBeat;
    std::atomic<qint64> FTimeoutMs{0};
    std::atomic<qint64> FLastBeat{0};
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FStop = false;
    std::thread FThread;
};

milliseconds THangWatch::SteadyClock() {
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch());
}

THangWatch::THangWatch(THangHandler AOnHang, milliseconds ATimeout, TClock AClock)
    : d(std::make_unique<TPrivate>(std::move(AOnHang), ATimeout, std::move(AClock))) {}

THangWatch::~THangWatch() = default;

void THangWatch::SetTimeout(milliseconds ATimeout) {
    d->SetTimeout(ATimeout);
}

milliseconds THangWatch::Timeout() const {
    return d->Timeout();
}

} // namespace crash
