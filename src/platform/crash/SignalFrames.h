#pragma once

#include <cstddef>
#include <cstdint>

namespace crash {

// The stack of the thread that a signal interrupted, taken inside its handler:
// the interrupted instruction first, then the return addresses of its callers.
// Async-signal-safe once WarmUpSignalFrames has run.
struct TSignalFrames {
    static constexpr int Capacity = 64;
    std::uintptr_t Pc = 0; // the interrupted instruction, 0 where the machine is not known here
    std::uintptr_t Frames[Capacity] = {};
    int Count = 0;
};
void CaptureSignalFrames(void* ASignalContext, TSignalFrames& AFrames);

// Loads what the stack walk needs, which it would otherwise load (and
// allocate for) on its first use inside a signal handler.
void WarmUpSignalFrames();

} // namespace crash
