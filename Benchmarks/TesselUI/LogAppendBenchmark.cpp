// Appending 10 lines to a shown log of 100,000 lines, against appending 10 lines to a log of 100
// lines in the same run: the update must not grow with the log.
#include "Logs/LogWindowView.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QTextEdit>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

QStringList csoundLines(int count)
{
    QStringList lines;
    lines.reserve(count + 10);
    for (int i = 0; i < count; ++i)
        lines.append(QStringLiteral("B %1.000 .. %2.000 T %2.000 TT %2.000 M:  0.31234  0.29876").arg(i).arg(i + 1));
    return lines;
}

/// The best time of appending 10 lines to a view showing `base`, each append undone (untimed)
/// by showing `base` again, which sets the whole text, with the widget's own layout and painting included.
double bestAppend(int baseLines, int rounds)
{
    const QStringList base = csoundLines(baseLines);
    QStringList longer = base;
    for (int i = 0; i < 10; ++i)
        longer.append(QStringLiteral("new line %1").arg(i));
    LogWindowView view;
    LogWindowView::Inputs inputs;
    inputs.selection = LogTab::Csound;
    inputs.csound = base;
    view.setInputs(inputs, {});
    view.resize(600, 400);
    view.show();
    QCoreApplication::processEvents();
    double best = 1e300;
    for (int round = 0; round < rounds; ++round) {
        inputs.csound = longer;
        const auto started = std::chrono::steady_clock::now();
        view.setInputs(inputs, {});
        QCoreApplication::processEvents();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        inputs.csound = base;
        view.setInputs(inputs, {});
        QCoreApplication::processEvents();
    }
    if (view.logText()->document()->blockCount() != baseLines)
        return -1;
    return best;
}

void LogAppendTenLines(benchmark::State &state)
{
    double longLog = 0;
    double shortLog = 0;
    for (auto _ : state) {
        shortLog = bestAppend(100, 10);
        longLog = bestAppend(100000, 10);
        state.SetIterationTime(longLog);
    }
    if (longLog < 0 || shortLog < 0) {
        state.SkipWithError("the view did not show the whole log again");
        return;
    }
    state.counters["short_ms"] = shortLog * 1000;
    state.counters["vs_short"] = longLog / shortLog;
}
BENCHMARK(LogAppendTenLines)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
