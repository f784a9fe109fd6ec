#pragma once

#include <QtCore/QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>

/// Seconds that one run of `body` takes, on the steady clock.
template <typename Body> double timed(Body body)
{
    const auto started = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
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
