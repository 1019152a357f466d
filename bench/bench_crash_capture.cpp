// What keeping every throw's stack costs: a throw caught close by (as an
// EAbort is in normal use), with the throw site recorded, paired in every
// iteration with the same throw handed straight to the C++ runtime
// (plain_ns, ratio = ours / plain), at a shallow stack and at the depth of a
// window's event handler.
#include <benchmark/benchmark.h>

#include <cxxabi.h>
#include <dlfcn.h>

#include <chrono>
#include <functional>
#include <new>
#include <stdexcept>
#include <typeinfo>

namespace {

using TClock = std::chrono::steady_clock;
using TCxaThrow = void (*)(void*, void*, void (*)(void*));

constexpr int ThrowsPerRound = 200;

[[gnu::noinline]] void ThrowRecorded() { throw std::runtime_error("aborted"); }

// What a throw expression does, minus the recording: the runtime's own entry point.
[[gnu::noinline]] void ThrowPlain() {
    static const auto runtimeThrow = reinterpret_cast<TCxaThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
    void* object = abi::__cxa_allocate_exception(sizeof(std::runtime_error));
    new (object) std::runtime_error("aborted");
    runtimeThrow(object, const_cast<std::type_info*>(&typeid(std::runtime_error)),
                 [](void* AObject) { static_cast<std::runtime_error*>(AObject)->~runtime_error(); });
}

double RoundNanoseconds(void (*AThrow)()) {
    const auto start = TClock::now();
    for (int i = 0; i < ThrowsPerRound; ++i) {
        try {
            AThrow();
        } catch (const std::runtime_error& error) {
            benchmark::DoNotOptimize(&error);
        }
    }
    return std::chrono::duration<double, std::nano>(TClock::now() - start).count() / ThrowsPerRound;
}

// Runs AWork ADepth calls further down the stack.
[[gnu::noinline]] int AtDepth(int ADepth, const std::function<void()>& AWork) {
    if (ADepth == 0) {
        AWork();
        return 0;
    }
    return AtDepth(ADepth - 1, AWork) + 1;
}

void BM_ThrowCatch(benchmark::State& AState) {
    double ours = 0;
    double plain = 0;
    AtDepth(int(AState.range(0)), [&] {
        for (auto _ : AState) {
            const double recorded = RoundNanoseconds(ThrowRecorded);
            plain += RoundNanoseconds(ThrowPlain);
            ours += recorded;
            AState.SetIterationTime(recorded * 1e-9);
        }
    });
    const double rounds = double(AState.iterations());
    AState.counters["ours_ns"] = ours / rounds;
    AState.counters["plain_ns"] = plain / rounds;
    AState.counters["ratio"] = ours / plain;
}

BENCHMARK(BM_ThrowCatch)->Arg(0)->Arg(40)->UseManualTime()->Unit(benchmark::kNanosecond);

} // namespace

BENCHMARK_MAIN();
