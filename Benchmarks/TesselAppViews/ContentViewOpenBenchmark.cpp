// Opening a 100,000-event document into the window's content and painting it once, against the
// open alone in the same iterations; once with every pane, once with the pool slot left empty.
#include "TesselApp/Document/DocumentFileWrapper.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/MainWindow/Views/ContentView.h"
#include "TesselApp/MainWindow/Views/MainWindowPanes.h"

#include "BenchmarkTiming.h"
#include "DocumentShapes.h"

#include "WidgetBenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// The bytes are made on the first call and kept in a static, so later opens read one and the same
// array. That first call falls inside the first timed open, and taking the minimum over the
// iterations keeps its cost out of open_alone_ms.
const QByteArray &documentBytes()
{
    static const QByteArray bytes = [] {
        const DocumentShapeInfo &flat = documentShapes().front();
        std::unique_ptr<TesselDocument> document
            = TesselDocument::fromData(makeShapeDocument(flat, false)->dataRepresentation());
        // A failed parse or snapshot ends as an empty array here, which the line below would print
        // as 0.0 MB.
        const QByteArray made = document ? document->snapshot(std::nullopt).value_or(QByteArray()) : QByteArray();
        std::printf("document: %d events, %.1f MB\n", documentShapeEventCount(flat, false), made.size() / 1e6);
        return made;
    }();
    return bytes;
}

std::unique_ptr<TesselDocument> openDocument()
{
    return TesselDocument::open(DocumentFileWrapper{documentBytes(), true, false, QStringLiteral("document.tessel")});
}

/// Argument 1 leaves the pool slot empty, to tell the pool list's first fill from the rest.
void BM_OpenToThePaintedContent(benchmark::State &state)
{
    // The pane factories are shared state, so the original pool factory is kept and put back after
    // the loop. The swap has to come before a ContentView is built.
    MainWindowPanes &panes = MainWindowPanes::shared();
    const MainWindowPanes::Factory pool = panes.pool;
    if (state.range(0) == 1)
        panes.pool = [](TesselDocument &, TesselAudioHost *) { return MainWindowPane{new QWidget, {}, {}}; };
    double bestOpen = 1e300;
    double best = 1e300;
    for (auto _ : state) {
        // The anchor: the open alone, just before.
        bestOpen = std::min(bestOpen, timed([] { benchmark::DoNotOptimize(openDocument()); }));
        // The content holds on to the document by reference, so it is declared second and reset
        // first.
        std::unique_ptr<TesselDocument> document;
        std::unique_ptr<ContentView> content;
        double make = 0, shown = 0, painted = 0;
        // The outer time holds the open and the three inner parts; what they leave over is mostly
        // the open.
        const double seconds = timed([&] {
            document = openDocument();
            make = timed([&] {
                content = std::make_unique<ContentView>(*document, nullptr, nullptr, nullptr);
                content->resize(1400, 900);
            });
            shown = timed([&] {
                content->show();
                content->windowShown();
                QCoreApplication::processEvents();
            });
            painted = timed([&] { benchmark::DoNotOptimize(content->grab()); });
        });
        // These three counters are overwritten in each pass and so show the last iteration, while
        // the two below the loop come from minima.
        state.counters["make_ms"] = make * 1000;
        state.counters["shown_ms"] = shown * 1000;
        state.counters["paint_ms"] = painted * 1000;
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
        content.reset();
        document.reset();
        // Events left by the teardown are handled here, untimed, so that they do not land in the
        // next iteration's figures.
        QCoreApplication::processEvents();
    }
    panes.pool = pool;
    state.counters["open_alone_ms"] = bestOpen * 1000;
    state.counters["vs_open_alone"] = best / bestOpen;
}
BENCHMARK(BM_OpenToThePaintedContent)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);

} // namespace

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv);
}
