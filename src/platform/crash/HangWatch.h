#pragma once

#include "platform/crash/FatalSignals.h"

#include <chrono>
#include <functional>
#include <memory>

namespace crash {

// Watches the user interface thread: a timer there stamps the time while its
// event loop runs (nested loops of modal dialogs count), and a thread of the
// watch's own checks the stamp. When the stamp is older than the timeout, the
// watch takes the user interface thread's stack (a signal, SIGUSR2, makes that
// thread record it) and calls its handler once, on the watch's thread; when the
// loop runs again the watch re-arms. The handler must therefore not touch
// widgets; ReportHang, which hands the hang to a separate reporter process, is
// the one the program uses. One watch at a time.
class THangWatch {
public:
    using THangHandler = std::function<void(const THang&)>;
    // A monotonic time, read on both threads; tests move one of their own.
    using TClock = std::function<std::chrono::milliseconds()>;
    static std::chrono::milliseconds SteadyClock();

    // Made on the user interface thread, which it watches from then on. A
    // timeout of 0 watches nothing.
    explicit THangWatch(THangHandler AOnHang, std::chrono::milliseconds ATimeout = std::chrono::seconds(60),
                        TClock AClock = SteadyClock);
    ~THangWatch();
    THangWatch(const THangWatch&) = delete;
    THangWatch& operator=(const THangWatch&) = delete;

    void SetTimeout(std::chrono::milliseconds ATimeout);
    std::chrono::milliseconds Timeout() const;

private:
    class TPrivate;
    std::unique_ptr<TPrivate> d;
};

} // namespace crash
