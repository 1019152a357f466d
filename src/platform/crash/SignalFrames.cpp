#include "platform/crash/SignalFrames.h"

#include <execinfo.h>
#include <ucontext.h>

namespace crash {

namespace {

std::uintptr_t ProgramCounterOf(void* ASignalContext) {
    if (!ASignalContext)
        return 0;
    const ucontext_t* context = static_cast<const ucontext_t*>(ASignalContext);
#if defined(__x86_64__)
    return std::uintptr_t(context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return std::uintptr_t(context->uc_mcontext.pc);
#else
    (void)context;
    return 0;
#endif
}

} // namespace

void CaptureSignalFrames(void* ASignalContext, TSignalFrames& AFrames) {
    void* walked[TSignalFrames::Capacity];
    const int count = backtrace(walked, TSignalFrames::Capacity);
    AFrames.Pc = ProgramCounterOf(ASignalContext);
    // The walk starts in the handler; the interrupted code begins where the
    // walk meets the interrupted instruction, past the kernel's signal frame.
    int first = 0;
    while (first < count && std::uintptr_t(walked[first]) != AFrames.Pc)
        ++first;
    AFrames.Count = 0;
    if (first == count) {
        // The walk did not get past the signal frame: keep all of it after the instruction.
        first = 0;
        if (AFrames.Pc != 0)
            AFrames.Frames[AFrames.Count++] = AFrames.Pc;
    }
    for (int i = first; i < count && AFrames.Count < TSignalFrames::Capacity; ++i)
        AFrames.Frames[AFrames.Count++] = std::uintptr_t(walked[i]);
}

void WarmUpSignalFrames() {
    void* frame[1];
    backtrace(frame, 1);
}

} // namespace crash
