// The playback tick's scheduler over a large document: 100,000 events, half of them behind the
// playhead and already dispatched, lookahead 0.2 s, now advancing by one 20 ms tick per call.
// The anchor is the bare loop the work cannot go below: one time comparison per event and one
// look-up of a precomputed key in a std::unordered_set<QString> per candidate.

#include <TesselPluginAPI/Playback/TesselLookaheadScheduler.h>

#include <QtCore/QString>

#include <benchmark/benchmark.h>

#include <unordered_set>
#include <vector>

namespace {

constexpr int eventCount = 100000;
constexpr double startNow = 100.0;
constexpr double tick = 0.02;
constexpr double lookahead = 0.2;
constexpr int ticks = 2000;

/// Events every 2 ms from 0 to 200 s: the first half lies behind startNow.
std::vector<PlayableEvent> makeEvents()
{
    std::vector<PlayableEvent> events;
    events.reserve(eventCount);
    for (int i = 0; i < eventCount; ++i) {
        const QString strip = QStringLiteral("STRIP-%1").arg(i % 16);
        const QString object = QStringLiteral("8D6C1E0A-%1-4A2B-9C3D-5E6F7A8B9C0D").arg(i, 4, 16, QLatin1Char('0'));
        events.push_back(PlayableEvent::eventWithObjectID(object, strip, i * 0.002, 0.5, TCDictionary()));
    }
    return events;
}

const std::vector<PlayableEvent> &sharedEvents()
{
    static const std::vector<PlayableEvent> events = makeEvents();
    return events;
}

void BM_DueEventsAmong(benchmark::State &state)
{
    const std::vector<PlayableEvent> &events = sharedEvents();
    TesselLookaheadScheduler scheduler(lookahead);
    scheduler.dueEventsAmong(events, startNow - lookahead); // dispatches everything behind the playhead
    double now = startNow;
    std::size_t handedOut = 0;
    for (auto _ : state) {
        std::vector<PlayableEvent> due = scheduler.dueEventsAmong(events, now);
        handedOut += due.size();
        benchmark::DoNotOptimize(due.data());
        now += tick;
    }
    state.counters["dueEventsPerCall"] = benchmark::Counter(static_cast<double>(handedOut) / state.iterations());
}
BENCHMARK(BM_DueEventsAmong)->Iterations(ticks)->Unit(benchmark::kMicrosecond);

void BM_DueEventsAnchor(benchmark::State &state)
{
    const std::vector<PlayableEvent> &events = sharedEvents();
    std::vector<QString> keys;
    keys.reserve(events.size());
    for (const PlayableEvent &event : events)
        keys.push_back(event.dispatchKey());
    std::unordered_set<QString> dispatched;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i].time() < startNow)
            dispatched.insert(keys[i]);
    }
    double now = startNow;
    std::size_t candidates = 0;
    for (auto _ : state) {
        const double limit = lookahead + now;
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (!(events[i].time() < limit))
                continue;
            if (dispatched.find(keys[i]) == dispatched.end())
                ++candidates;
        }
        benchmark::DoNotOptimize(candidates);
        now += tick;
    }
}
BENCHMARK(BM_DueEventsAnchor)->Iterations(ticks)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
