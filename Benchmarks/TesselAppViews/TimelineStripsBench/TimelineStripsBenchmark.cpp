// The catcher over an inactive strip against its anchors in the same run: a press over 100,000
// events against the hit test alone, and a band over them against the enclosure test alone.
#include "TesselApp/Timeline/InactiveStripGesture.h"

#include <Values/ContainerHit.h>

#include <benchmark/benchmark.h>

namespace {

// Four timings over one shared list of events, in two pairs: a whole press beside the bare hit
// test, and a press, change and release beside the bare enclosure test. target() builds the list
// once, on first use. The two gesture benchmarks copy it into an optional before their loops, so
// that copy is not timed. Both sides of a pair get the same point or rectangle and the same
// geometry, so what separates their times is the work the gesture adds.
constexpr int eventCount = 100000;

/// 100,000 events of 0.05 s, one every 0.1 s, over values 0…10, seen at 10 points per second.
const InactiveStripTarget &target()
{
    static const InactiveStripTarget t = [] {
        InactiveStripTarget out;
        out.stripID = QStringLiteral("S");
        out.layerID = QStringLiteral("L");
        out.containerType = QStringLiteral("Volume");
        out.geometry.pixelsPerSecond = 10;
        out.geometry.size = QSizeF(1600, 264);
        out.geometry.valueWindow = {0, 10};
        out.events.reserve(eventCount);
        for (int i = 0; i < eventCount; ++i) {
            ContainerEvent e;
            e.id = QStringLiteral("E%1").arg(i);
            // At 10 points per second the starts lie one point apart and an event is half a point
            // wide; the last one starts at 9,999.9 s.
            e.start = i * 0.1;
            e.duration = 0.05;
            e.value = i % 10;
            out.events.push_back(e);
        }
        return out;
    }();
    return t;
}

InactiveStripActions quietActions()
{
    InactiveStripActions a;
    // The other actions keep their defaults. Handing the size to DoNotOptimize makes the selection
    // count as used.
    a.setSelection = [](const QSet<QString> &ids) { benchmark::DoNotOptimize(ids.size()); };
    return a;
}

// The press lands on empty space, so the whole list is searched.
const QPointF emptySpot(800, 2);

void HitTestAlone(benchmark::State &state)
{
    const InactiveStripTarget &t = target();
    for (auto _ : state)
        benchmark::DoNotOptimize(containerHitTest(emptySpot, t.events, t.geometry, InactiveStripGesture::barHeight,
            std::nullopt, InactiveStripGesture::hitPadding, InactiveStripGesture::edgeTolerance, false, false, false));
}

void PressOnAnInactiveStrip(benchmark::State &state)
{
    const std::optional<InactiveStripTarget> t = target();
    const InactiveStripSettings settings;
    for (auto _ : state) {
        // A new pane for each pass, so no drag state carries over from the last press; building it
        // and the gesture is part of the timed work.
        InactiveStripPaneState pane;
        InactiveStripGesture gesture(pane, quietActions());
        gesture.press(t, emptySpot, {}, settings);
        benchmark::DoNotOptimize(pane.drag);
    }
}

// As large as geometry.size, so the band spans the full view.
const QRectF band(QPointF(0, 0), QPointF(1600, 264));

void EnclosureAlone(benchmark::State &state)
{
    const InactiveStripTarget &t = target();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            containerEventsEnclosed(band, t.events, t.geometry, InactiveStripGesture::barHeight, std::nullopt, false));
}

void BandOverAnInactiveStrip(benchmark::State &state)
{
    const std::optional<InactiveStripTarget> t = target();
    const InactiveStripSettings settings;
    for (auto _ : state) {
        InactiveStripPaneState pane;
        InactiveStripGesture gesture(pane, quietActions());
        // One whole drag in the order a pointer makes it: down at the top left corner, across to
        // the bottom right, and up there.
        gesture.press(t, band.topLeft(), {}, settings);
        gesture.change(t, band.topLeft(), band.bottomRight(), {});
        gesture.release(t, band.bottomRight(), 100, settings);
        benchmark::DoNotOptimize(pane.lastEmptyBandClickTime);
    }
}

BENCHMARK(HitTestAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(PressOnAnInactiveStrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(EnclosureAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BandOverAnInactiveStrip)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
