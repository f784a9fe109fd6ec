// One repaint of a 64-channel grid meter (bars, scales, labels) beside the anchor of filling its 64
// bar rectangles with the same gradient alone, in the same run.
#include <Meters/LevelMeterView.h>
#include <Meters/MeterBarFill.h>

#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

#include <benchmark/benchmark.h>

#include "BenchmarkTiming.h"

namespace {

// Both timings are the best of 30 passes and come back in seconds, hence the factor 1e6 for
// microseconds. Only the meter's time is reported as the iteration's own.
void BM_LevelMeterGrid64(benchmark::State &state)
{
    LevelMeterView view;
    view.resize(500, 300);
    std::vector<MeterChannelLevel> levels;
    // Levels fall by 1 dB per channel, so the bars differ in length: channel 0 starts at -1.0 and
    // channel 63 at -64.0, below the -60 used as the scale's lower end further down.
    for (int c = 0; c < 64; ++c)
        levels.push_back({-1.0 - c, -0.5 - c, -20, -0.2 - c});
    view.setLevels(levels);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    // Read after the resize and the levels, since the anchor needs the rectangles of these 64
    // channels at this size.
    const LevelMeterView::Layout layout = view.currentLayout();

    double meter = 0, bars = 0;
    for (auto _ : state) {
        meter = bestOf(30, [&] {
            image.fill(Qt::transparent);
            view.render(&image);
        });
        // The clear is in both timings, so the ratio compares like with like.
        bars = bestOf(30, [&] {
            image.fill(Qt::transparent);
            QPainter painter(&image);
            for (const LevelMeterView::Layout::Channel &channel : layout.channels) {
                QLinearGradient gradient(channel.bar.bottomLeft(), channel.bar.topLeft());
                for (const auto &[dB, colour] : MeterBarFill::colorStops(-60, 0))
                    gradient.setColorAt(MeterBarFill::fraction(dB, -60, 0), colour);
                painter.fillRect(channel.bar, gradient);
            }
        });
        state.SetIterationTime(meter);
    }
    // The counters hold the values of the last iteration, not the best of the three.
    state.counters["meter_us"] = meter * 1e6;
    state.counters["bars_alone_us"] = bars * 1e6;
    state.counters["vs_bars_alone"] = meter / bars;
}
BENCHMARK(BM_LevelMeterGrid64)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

} // namespace
