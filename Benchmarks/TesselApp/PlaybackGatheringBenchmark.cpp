// Playback on a generated document of 10,000 leaves over 20 MIDI strips: a gathering after one
// edited leaf beside a cold gathering, and a tick with nothing due beside that cold gathering, all
// in the same run. Csound automation tables for 50 linear curves of 10,000 points over 10 minutes
// at 100 Hz, cold and unchanged, beside numpy.interp over the same points and times.
#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselPlayback/OfflineBackend.h"
#include "TesselPlayback/TesselAudioHost.h"

#include <TesselCore/ObjectModel/Automation.h>
#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselPluginAPI/Playback/TesselPlayer.h>

#include "BenchmarkTiming.h"
#include "PythonAnchor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

/// Takes every event and plays nothing.
class SilentPlayer : public TesselPlayer
{
public:
    void begin() override { }
    bool canPlay(const PlayableEvent &) override { return true; }
    std::optional<QString> schedule(const PlayableEvent &) override { return std::nullopt; }
    void stop() override { }
    bool isPlaying() const override { return false; }
};

// Builds a strip with a single layer bound to the object by its uuid. The ids derive from the
// index, which callers count from one: index 3 gives strip S3 and layer S3L1, so no two strips of
// a document share an id.
Strip stripShowing(int index, const QString &objectID, const QString &kind)
{
    Strip strip;
    strip.id = QStringLiteral("S%1").arg(index);
    StripLayer layer;
    layer.id = strip.id + QStringLiteral("L1");
    layer.name = QStringLiteral("Layer");
    layer.containerType = QStringLiteral("Volume");
    layer.objectID = objectID;
    strip.layers = {layer};
    strip.height = 100;
    strip.playerKind = kind;
    return strip;
}

// Drops the key and the prepared parts together, so that the next gatherIfNeeded cannot reuse work
// from the previous iteration and the cold figure stays cold. The list cachedPlayableEvents itself
// is not cleared here.
void resetGathering(DocumentPlayback &playback)
{
    playback.cachedPlayableEventsKey.reset();
    playback.preparedLeaves.clear();
    playback.preparedStrips.clear();
    playback.preparedContext.reset();
    playback.mediaScans.clear();
}

// The order inside an iteration matters: the gathering after the edit is measured against what the
// cold gathering has just prepared. The benchmark's own reported time covers the whole loop body,
// resets and playback included; the separate figures are in the counters.
void BM_Gathering(benchmark::State &state)
{
    TesselDocument document;
    QList<Strip> strips;
    std::vector<TesselObjectPtr> leaves;
    for (int s = 0; s < 20; ++s) {
        TesselObjectPtr sequence = TesselObject::make();
        for (int i = 0; i < 500; ++i) {
            TesselObjectPtr event = TesselObject::make();
            // The starts run from 1000 to 1249.5 while playback begins at 0, so no event comes due
            // during the ten ticks.
            event->setValueForKey(TCValue(1000 + i * 0.5), "start");
            event->setValueForKey(TCValue(0.25), "duration");
            event->setValueForKey(TCValue(60 + i % 24), "pitch");
            event->setValueForKey(TCValue(-double(i % 30)), "volume");
            sequence->addSubObject(event, false);
            leaves.push_back(event);
        }
        document.model().objects().push_back(sequence);
        strips.append(stripShowing(s + 1, sequence->uuid(), QStringLiteral("midi")));
    }
    document.strips().setStrips(strips);
    DocumentPlayback &playback = document.playback();
    TesselAudioHost host(std::make_unique<OfflineBackend>(48000, 2));
    playback.playerMaker = [](const QString &, TesselAudioHost &) { return std::make_shared<SilentPlayer>(); };

    double cold = 1e9, edited = 1e9, tick = 1e9;
    std::size_t n = 0;
    for (auto _ : state) {
        resetGathering(playback);
        cold = std::min(cold, timed([&] { playback.gatherIfNeeded(); }));
        // n is raised here and read again below: the first pass gives leaf 0 the volume 1, the
        // second gives leaf 1 the volume 2. The leaves were built with volumes of 0 or less, so
        // each of the five passes makes a real change.
        const TesselObjectPtr &leaf = leaves[n++ % leaves.size()];
        leaf->setValueForKey(TCValue(double(n % 100)), "volume");
        // The leaf is written directly on the object, so the revision is raised by hand to mark
        // the document as edited.
        ++document.editRevision;
        edited = std::min(edited, timed([&] { playback.gatherIfNeeded(); }));
        // Starting and stopping stay outside the timed calls, so tick ends up as the shortest
        // single tickPlayback out of 50.
        playback.startPlayback(host, 0);
        for (int i = 0; i < 10; ++i)
            tick = std::min(tick, timed([&] { playback.tickPlayback(host); }));
        playback.stopPlayback(host);
        benchmark::DoNotOptimize(playback.cachedPlayableEvents.size());
    }
    state.counters["cold_ms"] = cold * 1000;
    state.counters["edit_ms"] = edited * 1000;
    state.counters["edit_pct"] = 100 * edited / cold;
    state.counters["tick_us"] = tick * 1e6;
    state.counters["tick_pct"] = 100 * tick / cold;
}
BENCHMARK(BM_Gathering)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_CsoundAutomationTables(benchmark::State &state)
{
    TesselDocument document;
    QList<Strip> strips;
    constexpr int curves = 50;
    constexpr int points = 10000;
    constexpr double span = 600;
    for (int c = 0; c < curves; ++c) {
        auto automation = TesselObject::make<Automation>();
        automation->setValueForKey(TCValue(QStringLiteral("curve%1").arg(c)), "name");
        for (int p = 0; p < points; ++p) {
            TesselObjectPtr point = TesselObject::make();
            // Point 0 falls at 0 and point 9999 at 600, about 0.06 s apart, which matches
            // numpy.linspace(0, 600, 10000) in the script.
            point->setValueForKey(TCValue(p * span / (points - 1)), "start");
            point->setValueForKey(TCValue(std::sin(p * 0.01 + c)), "volume");
            automation->addSubObject(point, false);
        }
        document.model().objects().push_back(automation);
        strips.append(stripShowing(c + 1, automation->uuid(), QStringLiteral("csound")));
    }
    document.strips().setStrips(strips);
    DocumentCsound &csound = document.csound();
    double cold = 1e9, warm = 1e9;
    for (auto _ : state) {
        // Emptying the cache makes the first call start cold; the second call has the same
        // arguments and no edit before it, which is the unchanged case. 48000 over 480 gives the
        // 100 Hz at which the script samples too.
        csound.csoundAutomationCache.entries.clear();
        cold = std::min(cold, timed([&] { benchmark::DoNotOptimize(csound.csoundAutomationTables(48000, 480)); }));
        warm = std::min(warm, timed([&] { benchmark::DoNotOptimize(csound.csoundAutomationTables(48000, 480)); }));
    }
    // The script repeats the curve count, point count and span as plain numbers, so a change to
    // the constants above has to be made here too. Its 60001 times are 600 s at 100 Hz with both
    // ends included. Interpreter start and import fall outside its clock.
    const QString script = QStringLiteral(R"py(
import time, numpy
xp = numpy.linspace(0, 600, 10000)
fps = [numpy.sin(numpy.arange(10000) * 0.01 + c) for c in range(50)]
times = numpy.arange(60001) / 100.0
best = 1e9
for _ in range(3):
    t = time.perf_counter()
    for fp in fps:
        numpy.interp(times, xp, fp)
    best = min(best, time.perf_counter() - t)
print("numpy", best)
)py");
    const std::map<std::string, double> anchor = pythonTimings(script, {});
    // Without a numpy entry the value is 0, and cold_vs_numpy is then reported as 0 instead of
    // dividing by zero.
    const double numpy = anchor.count("numpy") ? anchor.at("numpy") : 0;
    state.counters["cold_ms"] = cold * 1000;
    state.counters["warm_ms"] = warm * 1000;
    state.counters["numpy_ms"] = numpy * 1000;
    state.counters["cold_vs_numpy"] = numpy > 0 ? cold / numpy : 0;
    state.counters["cold_vs_warm"] = cold / warm;
}
BENCHMARK(BM_CsoundAutomationTables)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
