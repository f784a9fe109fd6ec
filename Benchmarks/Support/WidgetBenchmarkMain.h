#pragma once

// The main of a benchmark program whose subjects are widgets: an application object, offscreen
// unless a platform is asked for. Only programs that link Qt6::Widgets include it.

#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <functional>

/// `beforeExit` runs while the application still exists (widgets the benchmarks kept go there).
inline int runWidgetBenchmarks(int argc, char **argv, const std::function<void()> &beforeExit = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (beforeExit)
        beforeExit();
    return 0;
}
