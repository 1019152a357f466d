#include "platform/crash/ThrowCapture.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <array>

namespace {

constexpr int MaxFrames = 32;
constexpr int KeptThrows = 8;

struct TThrow {
    const void* Object = nullptr;
    // Where the throw returns to: the frames before it are the capture's own
    // (more of them under a sanitizer, whose stack walk adds its own frame).
    const void* Site = nullptr;
    std::array<void*, MaxFrames> Frames{};
    int Count = 0;
};

// A small ring per thread: a throw while another error is being handled must
// not take the frames of the first one.
struct TThrowRing {
    std::array<TThrow, KeptThrows> Throws;
    int Next = 0;
};

thread_local TThrowRing ring;

// The first stack walk loads the unwinder library; done at start, so that a
// throw of std::bad_alloc later does not need memory for it.
[[maybe_unused]] const bool unwinderLoaded = [] {
    void* frame = nullptr;
    return backtrace(&frame, 1) > 0;
}();

// The parameter types are those the compiler gives the runtime function when it emits a throw.
using TCxaThrow = void (*)(void*, void*, void (*)(void*));

TCxaThrow RealThrow() {
    static const auto real = reinterpret_cast<TCxaThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
    return real;
}

[[gnu::noinline]] void RecordThrow(const void* AObject, const void* ASite) {
    TThrow& slot = ring.Throws[static_cast<size_t>(ring.Next)];
    ring.Next = (ring.Next + 1) % KeptThrows;
    slot.Object = AObject;
    slot.Site = ASite;
    slot.Count = backtrace(slot.Frames.data(), MaxFrames);
}

// The index of the throw site's frame, or Count when the walk did not reach it.
int SiteFrame(const TThrow& AThrow) {
    int f = 0;
    while (f < AThrow.Count && AThrow.Frames[static_cast<size_t>(f)] != AThrow.Site)
        ++f;
    return f;
}

} // namespace

// Takes the place of the C++ runtime's entry point of a throw (the program file's
// symbol is found before the runtime library's) and hands on to the runtime's.
extern "C" [[noreturn]] void __cxa_throw(void* AObject, void* AType, void (*ADestructor)(void*)) {
    RecordThrow(AObject, __builtin_return_address(0));
    RealThrow()(AObject, AType, ADestructor);
    __builtin_unreachable();
}

namespace crash {

QList<quintptr> ThrowFrames(const void* AObject) {
    for (int i = 1; i <= KeptThrows; ++i) {
        const TThrow& entry = ring.Throws[static_cast<size_t>((ring.Next - i + KeptThrows) % KeptThrows)];
        if (entry.Object != AObject)
            continue;
        QList<quintptr> frames;
        for (int f = SiteFrame(entry); f < entry.Count; ++f)
            frames << reinterpret_cast<quintptr>(entry.Frames[static_cast<size_t>(f)]);
        return frames;
    }
    return {};
}

} // namespace crash
