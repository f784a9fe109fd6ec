// One relay of an edit step in an alias world: 1,000 selected aliases with distinct targets spread
// over 10 top-level sequences of 1,000 events each, every alias moved; the relay writes the targets
// and normalises their sequences. Measured beside the anchor, the same 1,000 deltas set directly on
// the targets, in the same iterations.
#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/Alias.h>
#include <TesselCore/ObjectModel/TesselObject.h>

#include "BenchmarkTiming.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

// Builds the whole world in its constructor, so none of that work falls inside a timed section.
// `aliases` and `targets` are filled in the same loop, and entry k of one belongs to entry k of
// the other.
struct RelayScene
{
    static constexpr int sequenceCount = 10;
    static constexpr int eventsPerSequence = 1000;
    static constexpr int aliasCount = 1000;

    std::unique_ptr<TesselDocument> document = std::make_unique<TesselDocument>();
    TesselObjectPtr world;
    TesselObjectList aliases;
    TesselObjectList targets;

    RelayScene()
    {
        // Kept per sequence so that the alias loop below can pick a target by sequence and
        // position without asking the document.
        std::vector<TesselObjectList> events(sequenceCount);
        for (int s = 0; s < sequenceCount; ++s) {
            TesselObjectPtr sequence = TesselObject::make();
            sequence->setValueForKey(TCValue(QStringLiteral("tessel%1").arg(s + 1)), "name");
            for (int i = 0; i < eventsPerSequence; ++i) {
                TesselObjectPtr event = TesselObject::make();
                event->setValueForKey(TCValue(i * 0.1), "start");
                event->setValueForKey(TCValue(0.2), "duration");
                event->setValueForKey(TCValue(-double(i % 60)), "volume");
                sequence->addSubObject(event, false);
                events[std::size_t(s)].push_back(event);
            }
            sequence->updateDuration();
            document->model().objects().push_back(sequence);
        }
        world = TesselObject::make<AliasSequence>();
        // Sequence k % 10 and event (k / 10) * 10 + k % 10, which comes to k itself: alias 237
        // points at event 237 of sequence 7. No target repeats, and each sequence gets 100 of
        // them. `aliasCount` may not exceed `eventsPerSequence`, or the event index would run past
        // the end.
        for (int k = 0; k < aliasCount; ++k) {
            // Ten targets per stride of ten events, one sequence after another.
            const TesselObjectPtr &target
                = events[std::size_t(k % sequenceCount)][std::size_t((k / sequenceCount) * 10 + k % 10)];
            std::shared_ptr<Alias> alias = TesselObject::make<Alias>();
            alias->setTargetID(TCValue(target->uuid()));
            // The alias begins at its target's own start, so both sides of the relay set out from
            // equal values.
            alias->setValueForKey(target->valueForKey(u"start"), "start");
            alias->setValueForKey(TCValue(0.2), "duration");
            world->addSubObject(alias, false);
            aliases.push_back(alias);
            targets.push_back(target);
        }
        document->model().objects().push_back(world);
        // The sequences and the world were pushed straight into the model's list, so the index is
        // reset once, after the last of them is in.
        document->resetObjectIndex();

        Strip strip;
        strip.id = QStringLiteral("S1");
        StripLayer layer;
        layer.id = QStringLiteral("L1");
        layer.name = QStringLiteral("Layer");
        layer.containerType = QStringLiteral("Volume");
        // The layer shows the alias world; the ten target sequences are in the document but in no
        // layer.
        layer.objectID = world->uuid();
        strip.layers = {layer};
        strip.activeLayerID = layer.id;
        strip.height = 264;
        document->strips().setStrips({strip});
        document->strips().setActiveStripID(strip.id);
    }
};

// Each iteration snapshots the aliases, moves them, shifts the targets the opposite way as the
// anchor, then relays. Only the relay counts as the iteration's time.
void BM_AliasRelay(benchmark::State &state)
{
    RelayScene scene;
    TesselDocument &document = *scene.document;
    DocumentPool &pool = document.pool();
    const QSet<QString> keys{QStringLiteral("start")};
    // One gesture spans the whole loop, so its beginning and end are in no measurement.
    document.canvas().beginGesture();
    double step = 0.01;
    double best = 1e300;
    double bestAnchor = 1e300;
    for (auto _ : state) {
        // The snapshots must be taken before the aliases move: they are the earlier state handed
        // to the relay along with the moved aliases.
        DocumentPool::RelaySnapshots before;
        before.reserve(RelayScene::aliasCount);
        for (const TesselObjectPtr &alias : scene.aliases)
            before.insert(alias->uuid(), TesselDocument::relaySnapshot(*alias, keys));
        for (const TesselObjectPtr &alias : scene.aliases)
            alias->setValueForKey(TCValue(alias->valueForKey(u"start").realValue() + step), "start");
        // The targets take the deltas twice: directly, then back again through the relay.
        const double anchoring = timed([&] {
            for (const TesselObjectPtr &target : scene.targets)
                target->setValueForKey(TCValue(target->valueForKey(u"start").realValue() - step), "start");
        });
        const double relaying = timed([&] { pool.relayAliasChanges(scene.aliases, scene.world, before, keys); });
        // The sign flips each time, so an alias at 0.10 goes to 0.11 and back to 0.10, and starts
        // don't drift however many iterations run.
        step = -step;
        state.SetIterationTime(relaying);
        best = std::min(best, relaying);
        bestAnchor = std::min(bestAnchor, anchoring);
    }
    document.canvas().endGesture(QStringLiteral("Move"));
    state.counters["relay_ms"] = best * 1000;
    state.counters["anchor_ms"] = bestAnchor * 1000;
    // A ratio of two minimums, which may come from different iterations.
    state.counters["vs_anchor"] = best / bestAnchor;
}
BENCHMARK(BM_AliasRelay)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
