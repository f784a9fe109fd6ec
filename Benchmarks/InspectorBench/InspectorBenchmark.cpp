// The inspector model under load, each beside its anchor measured in the same run: the rows that
// 5,000 selected events of 20 keys share, computed afresh and read from the cache, beside one pass
// that formats every key of every selected event; and the connection graph of 20,000 objects with
// 5,000 links beside a rebuild of the document's object index. Times are this thread's CPU time, as
// the machine is shared.
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Preferences/DocumentSettings.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/Automation.h>
#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselCore/ObjectModel/TesselDocumentModel.h>
#include <TesselCore/ObjectModel/TesselObject.h>

#include "BenchmarkTiming.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

// The fixture builds selectedEvents / 100 sequences of 100 events, so this has to be a multiple of
// 100. A value of 5,050 would still build 50 sequences and select 5,000 events.
constexpr int selectedEvents = 5000;
constexpr int keysPerEvent = 20;

/// 50 sequences of 100 events, each event with the same 20 keys: the timing keys and the
/// frequency differ from event to event, the rest are shared.
struct SelectedEvents
{
    // The document sits on the heap and lives as long as the scene, so references taken from it,
    // such as the inspector in the benchmarks below, stay valid until the scene goes out of scope.
    std::unique_ptr<TesselDocument> document = std::make_unique<TesselDocument>();
    QSet<QString> selection;
    TesselObjectList events;

    SelectedEvents()
    {
        for (int s = 0; s < selectedEvents / 100; ++s) {
            TesselObjectPtr sequence = TesselObject::make();
            sequence->setValueForKey(TCValue(QStringLiteral("Sequence %1").arg(s)), "name");
            for (int e = 0; e < 100; ++e) {
                TesselObjectPtr event = TesselObject::make();
                // Strips the keys a new object starts with, other than "id", so that the keys
                // under test are the ones written below and do not shift when the defaults do.
                for (const QString &key : event->allKeys())
                    if (key != u"id")
                        event->dictionary().remove(key);
                event->setValueForKey(TCValue(QStringLiteral("note")), "name");
                // Event 10 of a sequence starts at 2.5, lasts 0.21 and sounds at 230 Hz. The same
                // figures return in each sequence, so a timing value varies across the selection
                // but is not unique in it.
                event->setValueForKey(TCValue(e * 0.25), "start");
                event->setValueForKey(TCValue(0.2 + e * 0.001), "duration");
                event->setValueForKey(TCValue(220.0 + e), "frequency");
                event->setValueForKey(TCValue(-6.0), "volume");
                event->setValueForKey(TCValue(0.5), "pan");
                event->setValueForKey(TCValue(QStringLiteral("legato")), "articulation");
                // Adds p6 to p19 with the values 6.75 to 21.375. They depend on k alone, so all
                // events agree on them and these keys stay shared.
                for (int k = 6; k < keysPerEvent; ++k)
                    event->setValueForKey(TCValue(k * 1.125), TCKey(QStringLiteral("p%1").arg(k)));
                sequence->addSubObject(event, false);
                // The list keeps the pointer that also went into the sequence, so the anchor
                // formats the very objects the inspector reads.
                events.push_back(event);
                selection.insert(event->uuid());
            }
            document->model().objects().push_back(sequence);
        }
        // The sequences were pushed straight into the model's list, so the index is reset before
        // the selection refers to events by uuid.
        document->resetObjectIndex();
        document->strips().setSelection(selection);
    }
};

/// The anchor: every key of every selected event formatted once, as the rows show values.
double formatEveryKey(const SelectedEvents &scene)
{
    // Read once outside the timer, so that the settings lookup is not charged to the formatting.
    const qint64 places = scene.document->settings().inspectorDecimalPlaces;
    qsizetype characters = 0;
    const double seconds = cpuTimed([&] {
        for (const TesselObjectPtr &event : scene.events)
            for (const QString &key : event->allKeys())
                characters += DocumentInspector::inspectorValueDisplayString(event->valueForKey(key), places).size();
    });
    // Consuming the sum keeps the compiler from dropping the formatting as work without a result.
    benchmark::DoNotOptimize(characters);
    return seconds;
}

void BM_MultiSelectionRowsUncached(benchmark::State &state)
{
    // Built once, before the loop. Only what is passed to SetIterationTime is reported, so the
    // set-up costs nothing in the figures.
    SelectedEvents scene;
    DocumentInspector &inspector = scene.document->inspector();
    double best = 1e300;
    double bestFormat = 1e300;
    qsizetype rows = 0;
    for (auto _ : state) {
        // The anchor runs in each round next to the measured call, so both meet the same load on
        // the machine.
        bestFormat = std::min(bestFormat, formatEveryKey(scene));
        // Without this reset only the first round would compute the rows, and the later ones would
        // time a cache read.
        inspector.cachedMultiSelectionRows.reset();
        const double seconds = cpuTimed([&] { rows = inspector.multiSelectionInspectorRows().size(); });
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    // Guards against a good time earned by doing too little: if the selection did not take hold or
    // shared keys were lost, the benchmark reports an error and no counters.
    if (rows < keysPerEvent) {
        state.SkipWithError("the selection shares fewer rows than its keys");
        return;
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["format_ms"] = bestFormat * 1000;
    // Both sides are best times. With 30 ms for the rows and 20 ms for the formatting this gives
    // 1.5; below 1 the rows cost less than one formatting pass.
    state.counters["vs_format"] = best / bestFormat;
}
BENCHMARK(BM_MultiSelectionRowsUncached)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_MultiSelectionRowsCached(benchmark::State &state)
{
    // One cached read is too short to time by itself, so 1,000 are timed together and the sum is
    // divided back to the cost of one read.
    constexpr int readsPerTiming = 1000;
    SelectedEvents scene;
    DocumentInspector &inspector = scene.document->inspector();
    double best = 1e300;
    double bestUncached = 1e300;
    for (auto _ : state) {
        // Each round empties the cache and lets one timed call fill it again. That call gives the
        // anchor and also leaves the cache warm for the reads that follow.
        inspector.cachedMultiSelectionRows.reset();
        bestUncached = std::min(bestUncached, cpuTimed([&] { inspector.multiSelectionInspectorRows(); }));
        // Taken after the call that fills the cache, so any later rise in the count means that a
        // read missed it.
        const qint64 computed = inspector.multiSelectionComputeCount;
        qsizetype rows = 0;
        const double seconds = cpuTimed([&] {
            for (int i = 0; i < readsPerTiming; ++i)
                rows += inspector.multiSelectionInspectorRows().size();
        }) / readsPerTiming;
        benchmark::DoNotOptimize(rows);
        // A time is recorded only if none of the 1,000 reads computed the rows again; otherwise
        // the figure would mix cached and fresh work.
        if (inspector.multiSelectionComputeCount != computed) {
            state.SkipWithError("a read with nothing changed computed the rows again");
            return;
        }
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    state.counters["uncached_ms"] = bestUncached * 1000;
    // A read of 2 microseconds beside a computation of 20 ms gives 0.0001.
    state.counters["vs_uncached"] = best / bestUncached;
}
BENCHMARK(BM_MultiSelectionRowsCached)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(5);

constexpr int fileCount = 40;

/// About 20,000 objects: 40 audio files, 40 automations and 20 text files at the top, then 99
/// sequences of 200 events. 5,000 events link: to an audio file, an automation or a text file.
std::unique_ptr<TesselDocument> linkedDocument(int &links)
{
    auto document = std::make_unique<TesselDocument>();
    // A reference to the model's own list, so each push_back below adds to the document directly.
    TesselObjectList &top = document->model().objects();
    // Kept aside because automation links name their target by uuid, while the audio and text
    // links name theirs by name.
    TesselObjectList automations;
    for (int i = 0; i < fileCount; ++i) {
        TesselObjectPtr audio = TesselObject::make<AudioFile>();
        audio->setValueForKey(TCValue(QStringLiteral("take %1").arg(i)), "name");
        top.push_back(audio);
        TesselObjectPtr automation = TesselObject::make<Automation>();
        automation->setValueForKey(TCValue(QStringLiteral("curve %1").arg(i)), "name");
        top.push_back(automation);
        automations.push_back(automation);
        // Text files exist for even numbers only: "notes 0", "notes 2" and so on up to "notes 38".
        if (i % 2 == 0) {
            TesselObjectPtr text = TesselObject::make<TextFile>();
            text->setValueForKey(TCValue(QStringLiteral("notes %1").arg(i)), "name");
            top.push_back(text);
        }
    }
    links = 0;
    // Runs on across the sequences. Events 0, 4 and 8 give remainders 0, 200 and 400 and link,
    // while 1, 2 and 3 give 5,000, 10,000 and 15,000 and do not. Each 99 events hold 25 links,
    // which makes 5,000 over 19,800.
    int event = 0;
    for (int s = 0; s < 99; ++s) {
        TesselObjectPtr sequence = TesselObject::make();
        sequence->setValueForKey(TCValue(QStringLiteral("Sequence %1").arg(s)), "name");
        for (int e = 0; e < 200; ++e, ++event) {
            TesselObjectPtr object = TesselObject::make();
            object->setValueForKey(TCValue(e * 0.25), "start");
            // 5,000 of the 19,800 events link, spread evenly.
            if (event * 5000 % (99 * 200) < 5000) {
                // The running link count picks both the target number and the kind of link. As 40
                // and 3 have no common factor, each kind gets to every number in turn, and the
                // pattern repeats after 120 links.
                const int file = links % fileCount;
                switch (links % 3) {
                case 0:
                    object->setValueForKey(TCValue(QStringLiteral("take %1").arg(file)), "audioFile");
                    break;
                case 1:
                    object->setValueForKey(
                        TCValue(TCDictionary{{TCKey("sourceID"), TCValue(automations[file]->uuid())}}),
                        "volumeAutomationLink");
                    break;
                default:
                    // Rounds down to an even number, since odd ones have no text file: 7 becomes 6
                    // and 39 becomes 38.
                    object->setValueForKey(TCValue(QStringLiteral("notes %1").arg(file / 2 * 2)), "sourceFile");
                }
                ++links;
            }
            sequence->addSubObject(object, false);
        }
        top.push_back(sequence);
    }
    return document;
}

void BM_ConnectionGraph(benchmark::State &state)
{
    int links = 0;
    const std::unique_ptr<TesselDocument> document = linkedDocument(links);
    double best = 1e300;
    double bestIndex = 1e300;
    qsizetype edges = 0;
    for (auto _ : state) {
        // The reset stays outside the timer and the rebuild is timed through objectIndex(). The
        // graph is then built with the index already in place, so its time does not include the
        // rebuild.
        document->resetObjectIndex();
        bestIndex = std::min(bestIndex, cpuTimed([&] { benchmark::DoNotOptimize(document->objectIndex().size()); }));
        const double seconds = cpuTimed([&] { edges = document->inspector().connectionGraph().edges.size(); });
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    // The graph may hold more edges than the links made here, but fewer means that some link was
    // not found, and then the time is not worth reporting.
    if (edges < links) {
        state.SkipWithError("the graph has fewer edges than the document has links");
        return;
    }
    state.counters["objects"] = static_cast<double>(document->objectIndex().size());
    state.counters["links"] = links;
    state.counters["edges"] = static_cast<double>(edges);
    state.counters["index_ms"] = bestIndex * 1000;
    state.counters["vs_index"] = best / bestIndex;
}
BENCHMARK(BM_ConnectionGraph)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarksWithApplication(argc, argv);
}
