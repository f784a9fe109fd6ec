// Scroll and zoom steps of the timeline pane as its window repaints them, 64 strips of 2 layers of
// 500 events, 200 steps each, reported as their 95th percentile beside the cost of painting the
// bare strip backdrops once in the same run.
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Timeline/TimelinePaneModel.h"
#include "TesselApp/Timeline/Views/TimelinePaneView.h"

#include <Strips/StripView.h>

#include <TimelineStrips.h>

#include <QtCore/QSize>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int stripCount = 64;
constexpr int layersPerStrip = 2;
constexpr int eventsPerLayer = 500;
constexpr int steps = 200;
constexpr int stripHeight = 96;
constexpr QSize paneSize(1600, 1200);

struct StepsPane
{
    StepsPane()
    {
        fillTimelineStrips(document,
            {stripCount, layersPerStrip, eventsPerLayer, stripHeight, 120, false, [](int s, int l, int e) {
                 return TimelineEventPlace{119.0 * e / eventsPerLayer + 0.013 * l, 0.15, -60.0 + ((e + s) * 7 % 66)};
             }});
        document.viewState().pixelsPerSecond = 40;
        pane = std::make_unique<TimelinePaneView>(document, std::make_unique<StillTimelineClock>());
        // A large window: about a dozen strips in view, the rest below.
        pane->resize(paneSize);
        pane->show();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        image = QImage(pane->size(), QImage::Format_ARGB32_Premultiplied);
    }

    TesselDocument document;
    std::unique_ptr<TimelinePaneView> pane;
    QImage image;
};

StepsPane &stepsPane()
{
    static StepsPane shared;
    return shared;
}

double secondsOf(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// The anchor: the backdrop of every strip in view, its background colour and nothing on it,
/// painted once.
double bareBackdrops(StepsPane &p)
{
    QWidget *area = p.pane->stripsArea();
    const QRect shown(area->mapTo(p.pane.get(), QPoint()), area->size());
    const QBrush backdrop = area->palette().brush(area->backgroundRole());
    return secondsOf([&] {
        QPainter painter(&p.image);
        for (StripView *strip : p.pane->stripViews())
            if (const QRect at = QRect(strip->mapTo(p.pane.get(), QPoint()), strip->size()) & shown; !at.isEmpty())
                painter.fillRect(at, backdrop);
    });
}

/// 200 steps through the window's backing store, each timed alone; the 95th percentile and the
/// anchor as counters.
void runSteps(benchmark::State &state, const std::function<void(int)> &step)
{
    StepsPane &p = stepsPane();
    TimelinePaneModel &model = p.pane->model();
    const double scroll = model.scrollSeconds();
    const double zoom = model.pixelsPerSecond();
    QApplication::processEvents();
    std::vector<double> times;
    double anchor = 1e300;
    for (auto _ : state) {
        times.clear();
        for (int i = 0; i < steps; ++i) {
            const double seconds = secondsOf([&] {
                step(i);
                QApplication::processEvents();
            });
            times.push_back(seconds);
        }
        for (int i = 0; i < 5; ++i)
            anchor = std::min(anchor, bareBackdrops(p));
        std::sort(times.begin(), times.end());
        state.SetIterationTime(times[times.size() / 2]);
    }
    state.counters["p95_ms"] = times[std::size_t(times.size() * 0.95)] * 1e3;
    state.counters["median_ms"] = times[times.size() / 2] * 1e3;
    state.counters["backdrops_ms"] = anchor * 1e3;
    model.setPixelsPerSecond(zoom);
    model.setScrollSeconds(scroll);
    QApplication::processEvents();
}

/// A wheel step of 15 points one way, then back.
void TimelineScrollStep(benchmark::State &state)
{
    TimelinePaneModel &model = stepsPane().pane->model();
    runSteps(state, [&](int i) { model.scrollHorizontally(i % 2 ? 15.0 : -15.0); });
}

/// A zoom step in, then out.
void TimelineZoomStep(benchmark::State &state)
{
    TimelinePaneModel &model = stepsPane().pane->model();
    runSteps(state, [&](int i) { i % 2 ? model.zoomOut() : model.zoomIn(); });
}

BENCHMARK(TimelineScrollStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(TimelineZoomStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
