// The undo and redo of a batch's take-in (n results added to the pool in one step) in a piece of 64
// sequences of 1,000 events, beside the take-in itself in the same iterations: undo should cost
// what redo costs, and each grow with n, not with n times the document.
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Pool/DocumentPool.h"

#include <TesselCore/ObjectModel/TesselDocumentModel.h>
#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCUndoManager.h>

#include "BenchmarkTiming.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A piece of 64,000 events with an undo manager attached. Results are built by the same `sequence`
// function as the piece, so both consist of like objects.
struct BatchScene
{
    std::unique_ptr<TesselDocument> document = std::make_unique<TesselDocument>();
    TCUndoManager undo;

    BatchScene()
    {
        // Groups are opened and closed by hand in the benchmark, so that a single undo takes back
        // a whole batch.
        undo.setGroupsByEvent(false);
        document->undoManager = &undo;
        for (int s = 0; s < 64; ++s)
            document->model().objects().push_back(sequence(1000));
        document->resetObjectIndex();
    }
    // Events start 0.25 apart and last 0.2, so neighbours leave a gap of 0.05 and don't overlap.
    static TesselObjectPtr sequence(int events)
    {
        TesselObjectPtr made = TesselObject::make();
        for (int e = 0; e < events; ++e) {
            TesselObjectPtr event = TesselObject::make();
            event->setValueForKey(TCValue(e * 0.25), "start");
            event->setValueForKey(TCValue(0.2), "duration");
            made->addSubObject(event, false);
        }
        return made;
    }
};

// The iteration's time is the first undo alone; take-in and redo are kept only as minimums for the
// counters.
void BM_BatchTakeInUndoRedo(benchmark::State &state)
{
    const int results = int(state.range(0));
    BatchScene scene;
    TesselDocument &document = *scene.document;
    double bestTakeIn = 1e300, bestUndo = 1e300, bestRedo = 1e300;
    for (auto _ : state) {
        // The results are made before the clock starts, so the take-in covers adding them and not
        // building them.
        std::vector<TesselObjectPtr> made;
        for (int i = 0; i < results; ++i)
            made.push_back(BatchScene::sequence(1000));
        bestTakeIn = std::min(bestTakeIn, timed([&] {
            scene.undo.beginUndoGrouping();
            for (const TesselObjectPtr &result : made)
                document.pool().addGeneratedResult(result, QStringLiteral("Transpose"), false);
            scene.undo.endUndoGrouping();
        }));
        const double undoSeconds = timed([&] { scene.undo.undo(); });
        const double redoSeconds = timed([&] { scene.undo.redo(); });
        state.SetIterationTime(undoSeconds);
        bestUndo = std::min(bestUndo, undoSeconds);
        bestRedo = std::min(bestRedo, redoSeconds);
        // With 8 results the redo must leave 72 objects, with 64 it must leave 128; otherwise the
        // timings would describe a redo that did less.
        if (document.model().objects().size() != std::size_t(64 + results)) {
            state.SkipWithError("the redo did not bring the results back");
            return;
        }
        // Takes the results out again and clears the undo history, so the next iteration starts
        // from 64 sequences. Without this undo the count check above would fail on the second
        // iteration.
        scene.undo.undo();
        scene.undo.removeAllActions();
    }
    state.counters["take_in_ms"] = bestTakeIn * 1000;
    state.counters["redo_ms"] = bestRedo * 1000;
    // Divided by the batch size so that the runs of 8 and 64 can be compared: 16 ms for 64 results
    // would read 0.25.
    state.counters["undo_per_object_ms"] = bestUndo * 1000 / results;
    state.counters["undo_vs_redo"] = bestUndo / bestRedo;
    state.counters["undo_vs_take_in"] = bestUndo / bestTakeIn;
}
BENCHMARK(BM_BatchTakeInUndoRedo)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
