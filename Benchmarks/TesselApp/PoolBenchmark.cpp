// Pool work on a 100,000-object document, each beside its anchor measured in the same iterations:
// the reconcile and the renumbering beside a plain tree-order walk reading every name, the node
// snapshots after one leaf edit beside a cold build, and the subtree snapshot with its restore
// beside building the dictionary form alone.
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Pool/DocumentPool.h"

#include <TesselCore/ObjectModel/TesselDocumentModel.h>
#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCUndoManager.h>

#include "BenchmarkTiming.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

// Times pool operations on a document whose objects start out with unique numbered names. Between
// measurements a benchmark brings its data back to a known state, and it hands only the time of
// the operation to SetIterationTime, so preparation, anchor and clean-up stay out of the reported
// figure. The counters divide the best operation time by the best anchor time, so a ratio such as
// vs_walk depends less on the machine than the milliseconds do. The snapshot benchmark builds one
// large sequence of its own instead of the shared document.
constexpr int sequenceCount = 100;
constexpr int eventsPerSequence = 999; // with the sequences, 100,000 objects

/// Every object named with its own number, as a document whose objects were all numbered.
std::unique_ptr<TesselDocument> numberedDocument()
{
    auto document = std::make_unique<TesselDocument>();
    // Numbers run in tree order: the first sequence is tessel1, its events are tessel2 to
    // tessel1000, and the next sequence is tessel1001.
    qint64 number = 1;
    for (int s = 0; s < sequenceCount; ++s) {
        TesselObjectPtr sequence = TesselObject::make();
        sequence->setValueForKey(TCValue(QStringLiteral("tessel%1").arg(number++)), "name");
        sequence->setValueForKey(TCValue(s * 300.0), "start");
        for (int e = 0; e < eventsPerSequence; ++e) {
            TesselObjectPtr event = TesselObject::make();
            event->setValueForKey(TCValue(QStringLiteral("tessel%1").arg(number++)), "name");
            event->setValueForKey(TCValue(e * 0.25), "start");
            event->setValueForKey(TCValue(0.2), "duration");
            event->setValueForKey(TCValue(220.0 + e), "frequency");
            sequence->addSubObject(event, false);
        }
        document->model().objects().push_back(sequence);
    }
    // The counter now stands at 100,001, the first number not in use. Establishing the names comes
    // last, so that the pool's records cover the finished tree and a later reconcile has only the
    // additions to name.
    document->model().setSessionValueForKey(TCValue(static_cast<long long>(number)), "nextTesselNumber");
    document->pool().establishNumberedNames();
    return document;
}

/// The anchor: one tree-order walk reading every name.
double walkReadingNames(const TesselDocument &document)
{
    // The summed length gives the walk a result to keep, so the compiler cannot drop the reads.
    qsizetype characters = 0;
    const double seconds = timed([&] {
        document.pool().forEachObjectInTreeOrder(
            [&](const TesselObject &object) { characters += object.valueForKey(u"name").textView().size(); });
    });
    benchmark::DoNotOptimize(characters);
    return seconds;
}

void BM_PoolReconcileOnePercentNew(benchmark::State &state)
{
    const std::unique_ptr<TesselDocument> document = numberedDocument();
    double best = 1e300;
    double bestWalk = 1e300;
    for (auto _ : state) {
        // 1 % new unnamed events, ten in each sequence.
        std::vector<TesselObjectPtr> added;
        for (const TesselObjectPtr &sequence : document->model().objects())
            for (int i = 0; i < 10; ++i) {
                TesselObjectPtr event = TesselObject::make();
                event->setValueForKey(TCValue(i * 30.0), "start");
                sequence->addSubObject(event, false);
                added.push_back(event);
            }
        // The walk is taken with the new events in place, so it covers the same 101,000 objects as
        // the reconcile.
        bestWalk = std::min(bestWalk, walkReadingNames(*document));
        QList<NameChange> renames;
        const double seconds = timed([&] { renames = document->pool().reconcileNumberedNames(); });
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
        // Each of the 1,000 added events must come back as one rename; otherwise the time would
        // describe less work than intended.
        if (renames.size() != qsizetype(added.size())) {
            state.SkipWithError("the reconcile did not number every new event");
            return;
        }
        // Takes the tree back to 100,000 objects and establishes the records again, so that the
        // next iteration also starts with one percent new.
        for (const TesselObjectPtr &event : added)
            event->superObject()->removeSubObject(event, false);
        document->pool().establishNumberedNames();
    }
    state.counters["walk_ms"] = bestWalk * 1000;
    state.counters["vs_walk"] = best / bestWalk;
}
BENCHMARK(BM_PoolReconcileOnePercentNew)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The establish that every open runs, with empty records as a new document has them.
void BM_PoolEstablishOnOpen(benchmark::State &state)
{
    const std::unique_ptr<TesselDocument> document = numberedDocument();
    double best = 1e300;
    double bestWalk = 1e300;
    for (auto _ : state) {
        // Both records have to be emptied each time, because numberedDocument and then each
        // earlier iteration ran the same establish on this pool.
        document->pool().knownObjectIDs.clear();
        document->pool().knownNumberedNames.clear();
        bestWalk = std::min(bestWalk, walkReadingNames(*document));
        const double seconds = timed([&] { benchmark::DoNotOptimize(document->pool().establishNumberedNames()); });
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    state.counters["walk_ms"] = bestWalk * 1000;
    state.counters["vs_walk"] = best / bestWalk;
}
BENCHMARK(BM_PoolEstablishOnOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_PoolRenumberTenThousandDuplicates(benchmark::State &state)
{
    const std::unique_ptr<TesselDocument> document = numberedDocument();
    TCUndoManager undo;
    undo.setGroupsByEvent(false);
    document->undoManager = &undo;
    // Every tenth event repeats the number of the event before it.
    std::vector<std::pair<TesselObjectPtr, QString>> duplicates;
    // Takes indices 1, 11 and so on up to 991 in each sequence: 100 from each of the 100, 10,000
    // in total. In the first sequence, event 1 was tessel3 and gets tessel2 from event 0. The
    // names are collected before the loop, so each iteration writes the same duplicates.
    for (const TesselObjectPtr &sequence : document->model().objects())
        for (std::size_t e = 1; e < sequence->subObjects().size() && duplicates.size() < 10000; e += 10)
            duplicates.emplace_back(
                sequence->subObjects()[e], sequence->subObjects()[e - 1]->valueForKey(u"name").text());
    double best = 1e300;
    double bestWalk = 1e300;
    for (auto _ : state) {
        // The previous iteration renumbered the duplicates, so they are written again. The records
        // are then established on them and the undo stack is emptied, which leaves the later
        // canUndo check to answer for this renumbering alone.
        for (const auto &[event, name] : duplicates)
            event->setValueForKey(TCValue(name), "name");
        document->pool().establishNumberedNames();
        undo.removeAllActions();
        bestWalk = std::min(bestWalk, walkReadingNames(*document));
        const double seconds = timed([&] {
            undo.beginUndoGrouping();
            document->pool().renumberDuplicateNames();
            undo.endUndoGrouping();
        });
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
        if (!undo.canUndo()) {
            state.SkipWithError("the renumbering renamed nothing");
            return;
        }
    }
    state.counters["walk_ms"] = bestWalk * 1000;
    state.counters["vs_walk"] = best / bestWalk;
}
BENCHMARK(BM_PoolRenumberTenThousandDuplicates)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_PoolRootsAfterOneLeafEdit(benchmark::State &state)
{
    const std::unique_ptr<TesselDocument> document = numberedDocument();
    DocumentPool &pool = document->pool();
    // This is event 499 of sequence 50, in the middle of the tree.
    const TesselObjectPtr leaf = document->model().objects()[sequenceCount / 2]->subObjects()[eventsPerSequence / 2];
    double best = 1e300;
    double bestCold = 1e300;
    int edit = 0;
    for (auto _ : state) {
        // The cold build runs before the edit in each iteration, so the second build starts from
        // the cache it left and has one changed leaf to account for.
        pool.nodeBuildCache.clear();
        pool.treeRefresh();
        bestCold = std::min(bestCold, timed([&] { benchmark::DoNotOptimize(pool.roots().size()); }));
        // The pre-increment gives 0.21, 0.22 and so on, never the original 0.2, so each edit is a
        // real change.
        leaf->setValueForKey(TCValue(0.2 + 0.01 * ++edit), "duration");
        pool.treeRefresh();
        const double seconds = timed([&] { benchmark::DoNotOptimize(pool.roots().size()); });
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    state.counters["cold_ms"] = bestCold * 1000;
    state.counters["vs_cold"] = best / bestCold;
}
BENCHMARK(BM_PoolRootsAfterOneLeafEdit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_PoolSnapshotRestoreFiftyThousandEvents(benchmark::State &state)
{
    TesselObjectPtr sequence = TesselObject::make();
    sequence->setValueForKey(TCValue(QStringLiteral("tessel1")), "name");
    for (int e = 0; e < 50000; ++e) {
        TesselObjectPtr event = TesselObject::make();
        event->setValueForKey(TCValue(QStringLiteral("tessel%1").arg(e + 2)), "name");
        event->setValueForKey(TCValue(e * 0.25), "start");
        event->setValueForKey(TCValue(0.2), "duration");
        event->setValueForKey(TCValue(220.0 + e % 500), "frequency");
        sequence->addSubObject(event, false);
    }
    // Every form is made afresh: the cached forms are dropped before each timing.
    const auto dropForms = [&] {
        sequence->invalidateXMLCache();
        for (const TesselObjectPtr &event : sequence->subObjects())
            event->invalidateXMLCache();
    };
    double best = 1e300;
    double bestForm = 1e300;
    double bestTaking = 0;
    for (auto _ : state) {
        dropForms();
        bestForm = std::min(bestForm, timed([&] { benchmark::DoNotOptimize(sequence->xmlDictionary().size()); }));
        // Building the dictionary just above made the forms again, so without this second drop the
        // snapshot would start warm.
        dropForms();
        TesselObjectPtr restored;
        double taking = 0;
        const double seconds = timed([&] {
            // The snapshot is released when the outer lambda returns and so counts toward the
            // total, while restored outlives the timing and its release does not.
            std::optional<SubtreeSnapshot> snapshot;
            taking = timed([&] { snapshot = DocumentPool::snapshotBlob(*sequence); });
            restored = snapshot->restore();
        });
        state.SetIterationTime(seconds);
        // The snapshot time is kept from the same run as the best total, because restore_ms is
        // their difference: 300 ms in all with 120 ms of taking gives 180 ms.
        if (seconds < best) {
            best = seconds;
            bestTaking = taking;
        }
        if (!restored || restored->subObjectsCount() != sequence->subObjectsCount()) {
            state.SkipWithError("the restore lost events");
            return;
        }
    }
    state.counters["form_ms"] = bestForm * 1000;
    state.counters["snapshot_ms"] = bestTaking * 1000;
    state.counters["restore_ms"] = (best - bestTaking) * 1000;
    state.counters["vs_form"] = best / bestForm;
}
BENCHMARK(BM_PoolSnapshotRestoreFiftyThousandEvents)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
