// Canvas drags on one sequence of 10,000 and 50,000 events. A drag update (100 selected events
// moved, then the active layer's cards rebuilt) is measured beside a plain card build of the same
// sequence in the same iterations; a whole drag step (the move, the cards, the lane's new inputs and
// one repaint of the lane) beside one pass over the children reading start, duration and the value
// key; a whole gesture (begin, end, undo) beside python3 plistlib's binary dumps + loads of the
// sequence's dictionary form, measured once in the same run.
#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCPropertyList.h>
#include <TesselCore/TCUndoManager.h>

#include <Container/ContainerView.h>
#include <Container/VolumeContainerView.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include "PythonAnchor.h"

#include "BenchmarkTiming.h"

#include "WidgetBenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace {

/// A document whose active layer (a volume strip) shows one sequence of `count` events, and the
/// ids of 100 of them spread over it.
struct DragScene
{
    std::unique_ptr<TesselDocument> document = std::make_unique<TesselDocument>();
    TesselObjectPtr sequence;
    // Ids rather than objects, the form in which both `move` and the lane's selection take them.
    QSet<QString> selected;

    explicit DragScene(int count)
    {
        sequence = TesselObject::make();
        sequence->setValueForKey(TCValue(QStringLiteral("Drag")), "name");
        for (int i = 0; i < count; ++i) {
            TesselObjectPtr event = TesselObject::make();
            event->setValueForKey(TCValue(QStringLiteral("tessel%1").arg(i + 2)), "name");
            event->setValueForKey(TCValue(i * 0.1), "start");
            event->setValueForKey(TCValue(0.2), "duration");
            // Runs from 0 down to -59, inside the -60 to 0 value window the drag step gives its
            // lane.
            event->setValueForKey(TCValue(-double(i % 60)), "volume");
            event->setValueForKey(TCValue(220.0 + i % 400), "frequency");
            sequence->addSubObject(event, false);
            // Picks every (count / 100)th event: for 10,000 that is 0, 100, up to 9,900, and for
            // 50,000 every 500th. `count` must be at least 100, since a smaller one makes the
            // divisor zero, and a multiple of 100 to give exactly 100 ids; 150 would select all
            // 150.
            if (i % (count / 100) == 0)
                selected.insert(event->uuid());
        }
        sequence->updateDuration();
        document->model().objects().push_back(sequence);

        Strip strip;
        strip.id = QStringLiteral("S1");
        StripLayer layer;
        layer.id = QStringLiteral("L1");
        layer.name = QStringLiteral("Layer");
        layer.containerType = QStringLiteral("Volume");
        layer.objectID = sequence->uuid();
        strip.layers = {layer};
        strip.activeLayerID = layer.id;
        strip.height = 264;
        document->strips().setStrips({strip});
        document->strips().setActiveStripID(strip.id);
    }
};

// Times the move and the card rebuild separately and reports their sum, with a plain build of the
// same sequence just before them as the yardstick.
void BM_CanvasDragUpdate(benchmark::State &state)
{
    DragScene scene(int(state.range(0)));
    TesselCanvas &canvas = scene.document->canvas();
    // Builds the cards once before the loop, so the first iteration doesn't also carry the first
    // build.
    benchmark::DoNotOptimize(canvas.events());
    canvas.beginGesture();
    double best = 1e300;
    double bestBuild = 1e300;
    // Starts at 0 because it is no minimum of its own: it holds the move's part of the fastest
    // update, so `update_ms` less `move_ms` is the rebuild of that same iteration.
    double bestMove = 0;
    double step = 0.001;
    for (auto _ : state) {
        bestBuild = std::min(bestBuild,
            timed([&] { benchmark::DoNotOptimize(canvas.containerEvents(scene.sequence, QStringLiteral("volume"))); }));
        const double moving = timed([&] { canvas.move(scene.selected, step, 0.01); });
        const double rebuilding = timed([&] { benchmark::DoNotOptimize(canvas.events()); });
        // The time shift alternates between 0.001 and -0.001, so the selected events stay near
        // their places over a long run.
        step = -step;
        state.SetIterationTime(moving + rebuilding);
        if (moving + rebuilding < best) {
            best = moving + rebuilding;
            bestMove = moving;
        }
    }
    canvas.endGesture(QStringLiteral("Move"));
    state.counters["update_ms"] = best * 1000;
    state.counters["move_ms"] = bestMove * 1000;
    state.counters["build_ms"] = bestBuild * 1000;
    state.counters["vs_build"] = best / bestBuild;
    // The share of a 60 Hz frame, about 16.7 ms, that the fastest update takes: 8.35 ms would read
    // about 0.5.
    state.counters["frame_share"] = best / (1.0 / 60);
}
BENCHMARK(BM_CanvasDragUpdate)->Arg(10000)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond);

// Drives a lane that is not shown: it gets its inputs directly and paints into an image, so no
// window or event loop takes part in the timing.
void BM_CanvasDragStep(benchmark::State &state)
{
    DragScene scene(int(state.range(0)));
    TesselCanvas &canvas = scene.document->canvas();
    VolumeContainerView lane;
    lane.resize(1920, 264);
    QImage image(1920, 264, QImage::Format_ARGB32_Premultiplied);
    ContainerInputs inputs;
    // At this scale the 1,920 pixels cover 19.2 seconds, a small part of the 5,000 seconds over
    // which 50,000 events are spread.
    inputs.geometry.pixelsPerSecond = 100;
    inputs.geometry.size = QSizeF(1920, 264);
    inputs.geometry.valueWindow = {-60, 0};
    inputs.selection = scene.selected;
    inputs.isInteractive = true;
    // The order matters: the cards are fetched after the move and handed over before painting, or
    // the lane would paint the previous step's positions. The painter is made anew each time, so
    // its setup is part of the step's cost.
    const auto step = [&](double dt) {
        canvas.move(scene.selected, dt, 0.01);
        inputs.events = canvas.events();
        lane.setInputs(inputs, ContainerCallbacks());
        QPainter painter(&image);
        lane.canvas()->paintContents(painter, image.size());
    };
    canvas.beginGesture();
    // One unmeasured step takes the lane's first inputs and first paint out of the results. It
    // moves by 0.001, which is why the loop starts with -0.001.
    step(0.001);
    double best = 1e300;
    double bestAnchor = 1e300;
    double dt = -0.001;
    for (auto _ : state) {
        // The anchor: one pass over the children reading what a card needs.
        bestAnchor = std::min(bestAnchor, cpuTimed([&] {
            // The sum has no use in itself; passing it to `DoNotOptimize` keeps the compiler from
            // dropping the reads.
            double sum = 0;
            for (const TesselObjectPtr &child : scene.sequence->subObjects()) {
                const TCDictionary &values = child->dictionary();
                for (const char16_t *key : {u"start", u"duration", u"volume"})
                    if (const TCValue *value = values.find(QStringView(key)))
                        sum += value->realValue();
            }
            benchmark::DoNotOptimize(sum);
        }));
        // Measured with the same `cpuTimed` as the anchor, so that `vs_anchor` compares like with
        // like.
        const double seconds = cpuTimed([&] { step(dt); });
        dt = -dt;
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    canvas.endGesture(QStringLiteral("Move"));
    state.counters["step_ms"] = best * 1000;
    state.counters["anchor_ms"] = bestAnchor * 1000;
    state.counters["vs_anchor"] = best / bestAnchor;
}
BENCHMARK(BM_CanvasDragStep)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

/// plistlib's best of two binary dumps + loads of the scene's sequence form, in seconds.
double plistlibDumpsLoadsSeconds(const TesselObject &sequence)
{
    // Keyed by the number of events, so Python runs once per size even if the benchmark function
    // is entered again.
    static std::map<int, double> measured;
    const int count = int(sequence.subObjectsCount());
    if (const auto found = measured.find(count); found != measured.end())
        return found->second;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("sequence.plist"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(TCPropertyList::writeBinary(TCValue(sequence.xmlDictionary())));
    // Closing flushes the buffered bytes, which must be on disk before the Python process opens
    // the file.
    file.close();
    // The first load, from the file, is outside the timing; each timed round then dumps and
    // reloads in memory, and the smaller of the two is printed.
    const char *script = R"(
import plistlib, sys, time
value = plistlib.loads(open(sys.argv[1], 'rb').read())
times = []
for _ in range(2):
    t = time.perf_counter()
    plistlib.loads(plistlib.dumps(value, fmt=plistlib.FMT_BINARY))
    times.append(time.perf_counter() - t)
print('dumps_loads', min(times))
)";
    const std::map<std::string, double> timings = pythonTimings(QString::fromLatin1(script), {path});
    const auto found = timings.find("dumps_loads");
    // If the timing is absent, 0 is returned and also remembered, so it is not tried again and the
    // speedup reads 0.
    return measured[count] = found == timings.end() ? 0 : found->second;
}

// Adds up three separately timed pieces: beginning the gesture, ending it, and undoing it. The
// move between them is left out, as are opening and closing the undo group.
void BM_CanvasGestureUndo(benchmark::State &state)
{
    DragScene scene(int(state.range(0)));
    TesselDocument &document = *scene.document;
    TCUndoManager undo;
    undo.setGroupsByEvent(false);
    document.undoManager = &undo;
    TesselCanvas &canvas = document.canvas();
    double best = 1e300;
    for (auto _ : state) {
        undo.beginUndoGrouping();
        double seconds = timed([&] { canvas.beginGesture(); });
        canvas.move(scene.selected, 0.5, 0);
        seconds += timed([&] { canvas.endGesture(QStringLiteral("Move")); });
        undo.endUndoGrouping();
        // Runs after the group is closed and puts the moved events back, so each iteration begins
        // from the same positions.
        seconds += timed([&] { undo.undo(); });
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    // `undo` is declared after `scene` and so is destroyed first; clearing the pointer keeps the
    // document from holding the address of a manager that is gone.
    document.undoManager = nullptr;
    const double python = plistlibDumpsLoadsSeconds(*scene.sequence);
    state.counters["gesture_ms"] = best * 1000;
    state.counters["plistlib_ms"] = python * 1000;
    // Above 1 means the gesture is faster: 400 ms in Python against 20 ms here would read 20.
    state.counters["speedup_vs_plistlib"] = python / best;
}
BENCHMARK(BM_CanvasGestureUndo)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

// The lane is a widget and needs a `QApplication`, so this program uses the widget main.
int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv);
}
