#pragma once

#include <QtCore/QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

/// Seconds that one run of `body` takes, on the steady clock.
template <typename Body> double timed(Body body)
{
    const auto started = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

/// The fewest seconds of `runs` runs of `body`: the figure least disturbed by other work on the clock.
template <typename Body> double bestOf(int runs, Body body)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const double seconds = timed(body);
        best = seconds < best ? seconds : best;
    }
    return best;
}

/// Seconds of this thread's CPU time that one run of `body` takes: on a loaded machine, the figure
/// least disturbed by other work.
template <typename Body> double cpuTimed(Body body)
{
    const auto now = [] {
        timespec time{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return double(time.tv_sec) + double(time.tv_nsec) * 1e-9;
    };
    const double started = now();
    body();
    return now() - started;
}

/// Runs the benchmarks of the program inside a QCoreApplication: documents are main-thread objects
/// and need the application's thread to exist.
inline int runBenchmarksWithApplication(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
