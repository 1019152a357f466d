#pragma once

#include <benchmark/benchmark.h>

#include <functional>

// Runs the benchmarks the command line names, inside the application object the
// caller made; AFreeData then frees what they kept (sites, databases) while that
// object still exists.
inline int RunBenchmarks(int& argc, char** argv, const std::function<void()>& AFreeData = {}) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (AFreeData)
        AFreeData();
    return 0;
}
