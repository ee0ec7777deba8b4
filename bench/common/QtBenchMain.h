// Shared pieces of the benchmarks that drive Qt widgets: the millisecond clock
// they measure with and a main() body that runs the registered benchmarks on the
// offscreen platform inside one QApplication. Header only; each benchmark
// program includes it from its own translation unit.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

#include <QApplication>

namespace fleet_bench {

using Clock = std::chrono::steady_clock;

// Milliseconds from a to b.
inline double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Runs every registered benchmark with a QApplication on the offscreen
// platform; returns main()'s exit code.
inline int RunOffscreenBenchmarks(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace fleet_bench
