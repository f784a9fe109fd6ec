// Xruns over a long live run: the load of ProcessShare (50 overlapping stereo segments panned over 8
// channels, mute ramps, meters, a channel map) for ten minutes on a JACK dummy server the benchmark
// starts itself (-r 48000 -p 256 --playback 8), counted by the host's xrunCount and by a client of the
// benchmark's own through jack_set_xrun_callback, with the worst time the sources took in one block.
// The anchor, in the same run: ten minutes of the idle host. TESSEL_XRUN_SECONDS shortens both.

#include <TesselPlayback/AudioFilePlayer.h>
#include <TesselPlayback/RtAudioBackend.h>
#include <TesselPlayback/TesselAudioHost.h>

#include <TesselPluginAPI/Playback/PlayableEvent.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <benchmark/benchmark.h>

#include "JackDummyServer.h"

#include <jack/jack.h>

#include <atomic>
#include <chrono>

namespace {

double runSeconds()
{
    // An unset variable, text that isn't a number, zero or a negative value all fall back to 600.
    // The result applies to the idle and the loaded phase separately, so 5 gives about ten seconds
    // in total.
    bool ok = false;
    const double seconds = qEnvironmentVariable("TESSEL_XRUN_SECONDS").toDouble(&ok);
    return ok && seconds > 0 ? seconds : 600;
}

/// Notes when the sources of a block begin and end; the worst span is the sources' cost.
class Stopwatch : public RenderSource
{
public:
    // Used in pairs sharing both atomics: one instance marks the beginning, the other the end. The
    // span is meaningful only if the host renders the pair in order, with the measured sources
    // between them.
    explicit Stopwatch(
        bool start, std::shared_ptr<std::atomic<std::int64_t>> begun, std::shared_ptr<std::atomic<std::int64_t>> worst)
        : m_start(start)
        , m_begun(std::move(begun))
        , m_worst(std::move(worst))
    { }
    void render(qint64, int, float *const *, int) override
    {
        const std::int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
        if (m_start) {
            m_begun->store(now, std::memory_order_relaxed);
            return;
        }
        const std::int64_t span = now - m_begun->load(std::memory_order_relaxed);
        std::int64_t seen = m_worst->load(std::memory_order_relaxed);
        // Keeps a running maximum. A failed exchange reloads the current value into seen, so the
        // loop retries only while this span is still the larger: with span 800 and seen 500,
        // finding 900 stored ends it without a write.
        while (span > seen && !m_worst->compare_exchange_weak(seen, span)) { }
    }

private:
    bool m_start;
    std::shared_ptr<std::atomic<std::int64_t>> m_begun;
    std::shared_ptr<std::atomic<std::int64_t>> m_worst;
};

void LiveXruns(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("twelve.wav"));
    // Twelve seconds of stereo noise, longer than the 10-second events scheduled below, so no
    // event runs past the end of the file.
    QProcess::execute(QStringLiteral("sox"),
        {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"), QStringLiteral("2"),
            QStringLiteral("-b"), QStringLiteral("16"), path, QStringLiteral("synth"), QStringLiteral("12"),
            QStringLiteral("pinknoise"), QStringLiteral("vol"), QStringLiteral("0.5")});
    const double seconds = runSeconds();
    for (auto _ : state) {
        JackDummyServer server(QStringLiteral("tessel-bench"), {}, {QStringLiteral("--playback"), QStringLiteral("8")});
        if (server.client == nullptr) {
            state.SkipWithError("the JACK dummy server did not start");
            return;
        }
        // The anchor: the idle host.
        {
            // The inner scope destroys the idle host before the loaded one is made, so the two
            // never run together.
            TesselAudioHost idle(std::make_unique<RtAudioBackend>(QStringLiteral("tessel-bench-idle")));
            idle.start();
            // The client's counter belongs to the server, which serves both phases, so each phase
            // subtracts its own starting value.
            const int before = server.xruns.load();
            QThread::msleep(static_cast<unsigned long>(seconds * 1000));
            state.counters["idle_xruns"] = static_cast<double>(idle.xrunCount());
            state.counters["idle_client_xruns"] = server.xruns.load() - before;
            idle.stop();
        }
        TesselAudioHost host(std::make_unique<RtAudioBackend>(QStringLiteral("tessel-bench-load")));
        host.start();
        // Swaps each pair of neighbouring channels, so the map is not the identity.
        host.setOutputChannelMap(std::vector<int>{1, 0, 3, 2, 5, 4, 7, 6});
        auto begun = std::make_shared<std::atomic<std::int64_t>>(0);
        auto worst = std::make_shared<std::atomic<std::int64_t>>(0);
        // The order matters: the starting stopwatch is attached before the player begins and the
        // ending one after, to bracket the player's work in a block.
        host.attach(std::make_shared<Stopwatch>(true, begun, worst));
        AudioFilePlayer player(host);
        player.begin();
        host.attach(std::make_shared<Stopwatch>(false, begun, worst));
        const int before = server.xruns.load();
        TCDictionary values;
        values.insert(TCKey("filePath"), TCValue(path));
        TCArray pans;
        for (const double p : {1.0, 8.0, 4.0})
            pans.append(TCValue(p));
        values.insert(TCKey("panEnvelope"), TCValue(pans));
        values.insert(TCKey("setupChannels"), TCValue(8LL));
        values.insert(TCKey("setupRing"), TCValue(false));
        const auto start = std::chrono::steady_clock::now();
        // Starts at zero so that the first round is scheduled as soon as the host's clock reads
        // zero or more.
        double nextRound = 0;
        int tick = 0;
        while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
            const double now = host.clock().currentTime();
            if (now >= nextRound) {
                // Starts are staggered from 0.2 to 0.69 s ahead, and the next round comes 10 s
                // later. E0 thus ends at about 10.2 s, just as its successor is due, which keeps
                // the load near 50 segments.
                for (int i = 0; i < 50; ++i)
                    player.schedule(PlayableEvent::eventWithObjectID(QStringLiteral("E%1").arg(i),
                        QStringLiteral("S%1").arg(i % 4), now + 0.2 + 0.01 * i, 10, values));
                nextRound = now + 10;
            }
            // Four strips against a cycle of three: S0 is visited at ticks 0, 4 and 8 and gets
            // muted, audible, audible. Over 12 ticks each strip is muted once, so ramps keep
            // occurring.
            player.setStripAudible(QStringLiteral("S%1").arg(tick % 4), tick % 3 != 0);
            (void)host.currentLevels();
            ++tick;
            // Paces the mute changes and level readings; the run's length is checked against the
            // steady clock, not by counting ticks.
            QThread::msleep(20);
        }
        state.counters["load_xruns"] = static_cast<double>(host.xrunCount());
        state.counters["load_client_xruns"] = server.xruns.load() - before;
        // Treats the steady clock's ticks as nanoseconds, so a worst span of 1,500,000 reports 1.5
        // ms.
        state.counters["worst_sources_ms"] = static_cast<double>(worst->load()) / 1e6;
        state.counters["late_windows"] = static_cast<double>(player.lateWindowCount());
        // The player was built on the host, so it stops first, after the counters have been read.
        player.stop();
        host.stop();
    }
}
// One iteration already contains both full phases. Wall time is used because this thread mostly
// sleeps, so its CPU time would say little.
BENCHMARK(LiveXruns)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Constructed before any benchmark runs, because the benchmark body uses Qt processes and the
    // Qt-based host.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
