// One repaint of the time-grid preview with dividers 2, 3, 4, 5 and 7 over 100,000 blocks, beside
// the same repaint over one block: ticks are computed for the visible range only.
#include <Controls/TimeGridPreview.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

// Built on the first call and reused, since a Qt process may hold only one application object.
// QApplication keeps references to argc and argv, so both are static and outlive it.
QApplication &application()
{
    static int argc = 1;
    static char name[] = "TesselUIBenchmarks";
    static char *argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> app = [] {
        // Qt picks its platform plugin while QApplication is constructed, so the variable has to
        // be set first. The offscreen plugin needs no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *app;
}

// Returns the fastest of 20 repaints, which leaves out slower runs disturbed by other work. Widget
// and input set-up stay outside the timed span. application() must have run before, because a
// widget needs a QApplication.
double repaintSeconds(std::int64_t blocks)
{
    TimeGridPreview preview;
    preview.resize(400, 160);
    TimeGridPreviewInputs inputs;
    // Dividers 2, 3, 4, 5, 7 as fractions over a 1 s block.
    for (const int divider : {2, 3, 4, 5, 7})
        inputs.rows.append({divider, 1, QString::number(divider)});
    inputs.blockLength = 1;
    inputs.blocks = blocks;
    preview.setInputs(inputs);
    QImage image(preview.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    double best = 1e300;
    for (int i = 0; i < 20; ++i) {
        const auto started = std::chrono::steady_clock::now();
        preview.viewport()->render(&image);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    return best;
}

void BM_TimeGridPreviewRepaint(benchmark::State &state)
{
    application();
    double many = 0, one = 0;
    for (auto _ : state) {
        one = repaintSeconds(1);
        many = repaintSeconds(100000);
        // Only the large repaint is reported as the benchmark's time; the one-block figure reaches
        // the output through the counters below, which hold the last iteration's values.
        state.SetIterationTime(many);
    }
    state.counters["blocks1_ms"] = one * 1000;
    state.counters["blocks100000_ms"] = many * 1000;
    state.counters["vs_blocks1"] = many / one;
}
BENCHMARK(BM_TimeGridPreviewRepaint)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
