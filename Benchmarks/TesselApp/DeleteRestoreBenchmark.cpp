// One pool delete and its undo in a document of about 100,000 objects with 1,000 aliases and 1,000
// automation links, beside one rebuild of the same document's object index measured in the same
// iterations. The deleted sequence holds 999 events; ten aliases and ten links point into it.
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Pool/DocumentPool.h"

#include <TesselCore/ObjectModel/Alias.h>
#include <TesselCore/ObjectModel/TesselDocumentModel.h>
#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCUndoManager.h>

#include "BenchmarkTiming.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

// Times a grouped delete and its undo through the document's pool, and checks after each round
// that the document is whole again. The scene makes 99 sequences with 999 events each, then one
// sequence of 1,000 aliases: 99 × 1,000 + 1 + 1,000 = 100,001 objects. Its constructor records the
// object and link counts that the loop later compares against. Index rebuild and delete are timed
// one after the other in each iteration, and the ratio of their best times is reported.
constexpr int sequenceCount = 99;
constexpr int eventsPerSequence = 999;
constexpr int aliasCount = 1000;
constexpr int linkCount = 1000;
constexpr int deletedSequence = 50;

struct DeleteScene
{
    std::unique_ptr<TesselDocument> document = std::make_unique<TesselDocument>();
    TCUndoManager undo;
    QString deletedID;
    qsizetype objectCount = 0;
    qsizetype linksIntoDeleted = 0;

    DeleteScene()
    {
        // Grouping by event is off because the benchmark opens and closes its own group around
        // each delete.
        undo.setGroupsByEvent(false);
        document->undoManager = &undo;
        // Keeps the events by sequence and position, so that the aliases and links below can pick
        // their targets by arithmetic.
        std::vector<std::vector<TesselObjectPtr>> events(sequenceCount);
        for (int s = 0; s < sequenceCount; ++s) {
            TesselObjectPtr sequence = TesselObject::make();
            sequence->setValueForKey(TCValue(QStringLiteral("sequence %1").arg(s)), "name");
            sequence->setValueForKey(TCValue(s * 300.0), "start");
            for (int e = 0; e < eventsPerSequence; ++e) {
                TesselObjectPtr event = TesselObject::make();
                event->setValueForKey(TCValue(e * 0.25), "start");
                event->setValueForKey(TCValue(0.2), "duration");
                event->setValueForKey(TCValue(220.0 + e), "frequency");
                sequence->addSubObject(event, false);
                events[s].push_back(event);
            }
            document->model().objects().push_back(sequence);
        }
        // The sequences were appended in order, so the index into the objects is still the
        // sequence number here.
        deletedID = document->model().objects()[deletedSequence]->uuid();
        TesselObjectPtr jelly = TesselObject::make<AliasSequence>();
        for (int j = 0; j < aliasCount; ++j) {
            const auto alias = TesselObject::make<Alias>();
            // The remainder chooses the sequence and the quotient the event, in steps of ten.
            // Aliases 50, 149, 248 and so on to 941 point at events 0, 10, 20 to 90 of sequence
            // 50, which makes ten into the deleted one.
            alias->setTargetID(TCValue(events[j % sequenceCount][(j / sequenceCount) * 10]->uuid()));
            jelly->addSubObject(alias, false);
        }
        document->model().objects().push_back(jelly);
        for (int j = 0; j < linkCount; ++j) {
            // Each link is held in one sequence and reads from the next, wrapping from 98 to 0.
            // For j = 49, event 500 of sequence 49 reads from event 0 of sequence 50. The holders
            // of the ten links into the deleted sequence thus survive the delete, and the undo has
            // to give them their links back.
            const TesselObjectPtr &holder = events[j % sequenceCount][500 + j / sequenceCount];
            const TesselObjectPtr &source = events[(j + 1) % sequenceCount][j / sequenceCount];
            holder->setValueForKey(TCValue(TCDictionary{{TCKey("sourceID"), TCValue(source->uuid())},
                                       {TCKey("sourceKey"), TCValue(QStringLiteral("frequency"))}}),
                "volumeAutomationLink");
        }
        // The objects went straight into the model's list, so the index is dropped before the
        // reference counts are taken from it.
        document->resetObjectIndex();
        objectCount = document->objectIndex().size();
        linksIntoDeleted = document->pool().automationLinkCount({deletedID});
    }
};

void BM_PoolDeleteAndUndo(benchmark::State &state)
{
    DeleteScene scene;
    TesselDocument &document = *scene.document;
    // Larger than any time that can be measured, so the first iteration always replaces it.
    double best = 1e300;
    double bestIndex = 1e300;
    for (auto _ : state) {
        document.resetObjectIndex();
        // The index was dropped just above, so asking for its size makes this call pay for the
        // whole rebuild.
        bestIndex = std::min(bestIndex, timed([&] { benchmark::DoNotOptimize(document.objectIndex().size()); }));
        // The delete starts from a dropped index, as after any structural edit.
        document.resetObjectIndex();
        const double seconds = timed([&] {
            // The group is closed before the undo, so that a single undo takes back everything the
            // delete registered.
            scene.undo.beginUndoGrouping();
            document.pool().deleteTreeNode(scene.deletedID);
            scene.undo.endUndoGrouping();
            scene.undo.undo();
        });
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
        // Checked outside the timed part. A fast undo that lost objects or links ends the
        // benchmark with an error instead of giving a figure.
        if (document.objectIndex().size() != scene.objectCount
            || document.pool().automationLinkCount({scene.deletedID}) != scene.linksIntoDeleted) {
            state.SkipWithError("the undo did not bring back the sequence with its links");
            return;
        }
        // The undo leaves a redo behind; clearing it lets each iteration begin with an empty
        // history.
        scene.undo.removeAllActions();
    }
    state.counters["objects"] = double(scene.objectCount);
    state.counters["links_cleared"] = double(scene.linksIntoDeleted);
    state.counters["index_ms"] = bestIndex * 1000;
    // A value of 3 would mean that the delete and its undo together take as long as three index
    // rebuilds.
    state.counters["vs_index"] = best / bestIndex;
}
BENCHMARK(BM_PoolDeleteAndUndo)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace
