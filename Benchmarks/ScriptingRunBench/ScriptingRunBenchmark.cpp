// players.events over 10,000 cached events that carry automation arrays: converting the cache to a
// reply and writing its JSON, beside python3's json.dumps(sort_keys=True) of the same reply in the
// same run.
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Scripting/ScriptingCommands.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselPluginAPI/Playback/PlayableEvent.h>
#include <TesselScripting/ScriptValue.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "BenchmarkTiming.h"
#include "PythonAnchor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <string>

namespace {

// Times three views of one command: the conversion of cached events to a reply value, the writing
// of that value as JSON, and both together. All three share one lazily built fixture(), which
// fills a document's playback cache with synthetic events and runs the python pass over the
// resulting reply. That setup happens on the first call, before any timed loop. The benchmarks
// then report their own clock readings through manual timing.
constexpr int eventCount = 10000;
constexpr int automationPoints = 32;

struct Fixture
{
    std::unique_ptr<TesselDocument> document;
    // Seconds by pass name, as the python script prints them; the script below prints the one name
    // "dumps".
    std::map<std::string, double> python;
    qsizetype replyBytes = 0;
};

/// A MIDI strip whose cache holds controller events, each with its curve's offsets and points as
/// the builders store them; the cache key is the document's, so the command gathers nothing.
Fixture &fixture()
{
    // Built on the first call and kept until the process ends, so the benchmarks all measure the
    // same document and python runs once.
    static Fixture *made = [] {
        auto *f = new Fixture;
        f->document = std::make_unique<TesselDocument>();
        Strip strip;
        strip.id = QStringLiteral("STRIP");
        strip.name = QStringLiteral("Controllers");
        strip.height = 120;
        strip.playerKind = QStringLiteral("midi");
        f->document->strips().setStrips({strip});
        DocumentPlayback &playback = f->document->playback();
        // Comes before cachedPlayableEvents is replaced below: the gather settles the cache for
        // this document, and the synthetic events then take the place of what it found.
        playback.gatherIfNeeded();
        std::vector<PlayableEvent> events;
        events.reserve(eventCount);
        for (int i = 0; i < eventCount; ++i) {
            TCArray offsets;
            TCArray points;
            for (int k = 0; k < automationPoints; ++k) {
                // Steps of 1/64, which a double holds exactly: the 32 offsets run from 0 to 31/64
                // = 0.484375, just inside the 0.5 passed for the event.
                offsets.append(TCValue(k * 0.015625));
                // The sine keeps the points between 1 and 127, and `i` shifts the curve from event
                // to event. Most values are long fractions, which makes the number writing do real
                // work.
                points.append(TCValue(64 + 63 * std::sin(0.1 * (i + k))));
            }
            TCDictionary values;
            values.insert(QStringLiteral("midiMessage"), TCValue(QStringLiteral("cc")));
            values.insert(QStringLiteral("midiChannel"), TCValue(i % 16));
            values.insert(QStringLiteral("ctlId"), TCValue(7));
            values.insert(QStringLiteral("ctlValue"), TCValue(64.5));
            values.insert(QStringLiteral("ctlValueOffsets"), TCValue(std::move(offsets)));
            values.insert(QStringLiteral("ctlValuePoints"), TCValue(std::move(points)));
            values.insert(QStringLiteral("legato"), TCValue(i % 2 == 0));
            // Event 42 becomes "EVENT-00042" at 21.0, with channel 42 % 16 = 10 and legato true.
            events.push_back(PlayableEvent::eventWithObjectID(
                QStringLiteral("EVENT-%1").arg(i, 5, 10, QLatin1Char('0')), strip.id, i * 0.5, 0.5, values));
        }
        playback.cachedPlayableEvents = std::move(events);

        // Made with the same arguments as the timed calls, so python serialises the same reply.
        const QByteArray reply = ScriptingCommands::playerEvents(*f->document, std::nullopt, std::nullopt).jsonData();
        f->replyBytes = reply.size();
        // The directory is deleted when this lambda returns, so the python run has to finish
        // inside it.
        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("reply.json")));
        if (!file.open(QIODevice::WriteOnly) || file.write(reply) != reply.size()) {
            std::printf("the benchmark reply could not be written\n");
            std::exit(1);
        }
        file.close();
        // Parsing is outside the timed part, and the fastest of three passes is printed, to be set
        // against the fastest pass here.
        f->python = pythonTimings(QStringLiteral(R"(
import json, sys, time
value = json.loads(open(sys.argv[1], 'rb').read())
times = []
for _ in range(3):
    t = time.perf_counter(); text = json.dumps(value, sort_keys=True); times.append(time.perf_counter() - t)
print('dumps', min(times))
)"),
            {file.fileName()});
        return f;
    }();
    return *made;
}

void BM_PlayerEventsReply(benchmark::State &state)
{
    // Fetched before the loop, so building the document and running python never fall into a timed
    // pass.
    Fixture &f = fixture();
    double best = std::numeric_limits<double>::infinity();
    for (auto _ : state) {
        // `reply` is local to the timed body, so its destruction is counted along with the
        // conversion and the writing.
        const double seconds = timed([&] {
            const ScriptValue reply = ScriptingCommands::playerEvents(*f.document, std::nullopt, std::nullopt);
            benchmark::DoNotOptimize(reply.jsonData());
        });
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    state.counters["events"] = eventCount;
    // Divides by 2^20, so 10,485,760 bytes show as 10.
    state.counters["reply_MB"] = double(f.replyBytes) / (1 << 20);
    state.counters["best_ms"] = best * 1000;
    if (const auto dumps = f.python.find("dumps"); dumps != f.python.end()) {
        state.counters["python_dumps_ms"] = dumps->second * 1000;
        // Above 1 means this code is faster: 30 ms in python against a best of 10 ms here gives 3.
        state.counters["vs_python"] = dumps->second / best;
    }
}

/// The two halves apart: the cache to reply values, and the reply to its JSON text.
void BM_PlayerEventsConversion(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state)
        state.SetIterationTime(timed([&] {
            // The value is a temporary, so releasing it is part of the measured time.
            benchmark::DoNotOptimize(ScriptingCommands::playerEvents(*f.document, std::nullopt, std::nullopt));
        }));
}

void BM_PlayerEventsWriting(benchmark::State &state)
{
    Fixture &f = fixture();
    // Converted once, outside the loop, which leaves the JSON writing as the timed work.
    const ScriptValue reply = ScriptingCommands::playerEvents(*f.document, std::nullopt, std::nullopt);
    for (auto _ : state)
        state.SetIterationTime(timed([&] { benchmark::DoNotOptimize(reply.jsonData()); }));
}

} // namespace

// Manual time makes the library use the SetIterationTime() figures. Its reported time is the mean
// of the five passes, while "best_ms" is the fastest of them.
BENCHMARK(BM_PlayerEventsConversion)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerEventsWriting)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerEventsReply)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Creates the application object before running the benchmarks on this same thread, so the
    // fixture's document is made with the application already in place.
    return runBenchmarksWithApplication(argc, argv);
}
