#pragma once

#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

/// Runs the program's benchmarks inside a QApplication, on the offscreen platform unless another is
/// chosen: for benchmarks that paint widgets.
inline int runBenchmarksOffscreen(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
