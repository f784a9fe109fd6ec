// The audio engine's costs. "ProcessShare": process(256) offline with 8 channels, 50 overlapping
// stereo segments panned over 8 with envelopes, mute ramps, meters and a channel map; each call
// timed on its own (on a SCHED_FIFO thread where allowed) and reported as a share of the 256-frame
// period at 48 kHz (5.333 ms, the physical limit). "ScheduleTenMinutes": schedule() of a 10-minute
// 44.1 kHz stereo event panned over 8 channels, as a share of the 20 ms playback tick.
// "ShapeVsSox": one whole shape of 60 s of stereo from 44.1 to 48 kHz panned on two channels, beside
// `sox in.wav -r 48000 out.wav` on the same file in the same run ("vs_sox" = sox time / ours).

#include <TesselPlayback/AudioFilePlayer.h>
#include <TesselPlayback/OfflineBackend.h>
#include <TesselPlayback/TesselAudioHost.h>

#include <TesselAudioIO/TesselAudioFileReader.h>
#include <TesselPluginAPI/Playback/PlayableEvent.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

const QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString soxFile(const QString &name, double seconds)
{
    const QString path = folder().filePath(name);
    if (!QFile::exists(path))
        QProcess::execute(QStringLiteral("sox"),
            {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), path, QStringLiteral("synth"),
                QString::number(seconds), QStringLiteral("pinknoise"), QStringLiteral("vol"), QStringLiteral("0.5")});
    return path;
}

TCDictionary pannedValues(const QString &path)
{
    TCDictionary values;
    values.insert(TCKey("filePath"), TCValue(path));
    TCArray pans;
    for (const double p : {1.0, 8.0, 4.0})
        pans.append(TCValue(p));
    values.insert(TCKey("panEnvelope"), TCValue(pans));
    values.insert(TCKey("setupChannels"), TCValue(8LL));
    values.insert(TCKey("setupRing"), TCValue(false));
    return values;
}

void ProcessShare(benchmark::State &state)
{
    const QString path = soxFile(QStringLiteral("twelve.wav"), 12);
    constexpr int calls = 100000;
    constexpr double period = 256.0 / 48000;
    std::vector<double> seconds(calls);
    bool realTime = false;
    for (auto _ : state) {
        auto made = std::make_unique<OfflineBackend>(48000, 8);
        TesselAudioHost host(std::move(made));
        host.start();
        host.setOutputChannelMap(std::vector<int>{1, 0, 3, 2, 5, 4, 7, 6});
        AudioFilePlayer player(host);
        player.begin();
        std::vector<std::vector<float>> buffers(8, std::vector<float>(256));
        std::vector<float *> outputs;
        for (auto &b : buffers)
            outputs.push_back(b.data());
        const auto scheduleRound = [&] {
            const double now = host.clock().currentTime();
            host.seek(now, 0);
            for (int i = 0; i < 50; ++i)
                player.schedule(PlayableEvent::eventWithObjectID(QStringLiteral("E%1").arg(i),
                    QStringLiteral("S%1").arg(i % 4), now + 0.01 * i, 10, pannedValues(path)));
        };
        // The measuring thread itself: SCHED_FIFO where allowed.
        std::thread measuring([&] {
            sched_param parameter{};
            parameter.sched_priority = 80;
            realTime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameter) == 0;
            for (int warm = 0; warm < 2000; ++warm)
                host.process(256, outputs.data(), 8);
            int call = 0;
            while (call < calls) {
                // Rounds of 10 s: 50 new segments each, scheduled between calls as the playback tick would.
                if (call % 1875 == 0)
                    scheduleRound();
                if (call % 16 == 0) {
                    player.waitUntilShaped();
                    player.setStripAudible(QStringLiteral("S%1").arg(call / 16 % 4), call / 16 % 3 != 0);
                    host.currentLevels();
                }
                const auto before = std::chrono::steady_clock::now();
                host.process(256, outputs.data(), 8);
                seconds[static_cast<std::size_t>(call)]
                    = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
                ++call;
            }
        });
        measuring.join();
        state.counters["late_windows"] = static_cast<double>(player.lateWindowCount());
    }
    std::vector<double> sorted = seconds;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (const double s : seconds)
        sum += s;
    state.counters["mean_pct"] = 100 * sum / calls / period;
    state.counters["p999_pct"] = 100 * sorted[static_cast<std::size_t>(calls * 0.999)] / period;
    state.counters["max_pct"] = 100 * sorted.back() / period;
    state.counters["sched_fifo"] = realTime ? 1 : 0;
}
BENCHMARK(ProcessShare)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void ScheduleTenMinutes(benchmark::State &state)
{
    const QString path = soxFile(QStringLiteral("ten-minutes.wav"), 600);
    TesselAudioHost host(std::make_unique<OfflineBackend>(48000, 8));
    host.start();
    AudioFilePlayer player(host);
    player.begin();
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(player.schedule(
            PlayableEvent::eventWithObjectID(QStringLiteral("E"), QStringLiteral("S"), 0, 600, pannedValues(path))));
        total += static_cast<double>(timer.nsecsElapsed()) / 1e9;
        ++runs;
        state.PauseTiming();
        player.clearScheduledEvents();
        state.ResumeTiming();
    }
    state.counters["share_of_tick_pct"] = 100 * total / runs / 0.020;
}
BENCHMARK(ScheduleTenMinutes)->Iterations(10)->Unit(benchmark::kMillisecond);

void ShapeVsSox(benchmark::State &state)
{
    const QString path = soxFile(QStringLiteral("sixty.wav"), 60);
    std::unique_ptr<TesselAudioFileReader> reader = TesselAudioFileReader::open(path);
    AudioBlock segment;
    segment.sampleRate = reader->sampleRate();
    reader->read(0, reader->frames(), segment.planes);
    // A stereo take panned on a stereo setup, written to a stereo output, as sox writes it.
    TCDictionary values;
    values.insert(TCKey("pan"), TCValue(1.5));
    values.insert(TCKey("setupChannels"), TCValue(2LL));
    double ours = 0;
    for (auto _ : state) {
        AudioBlock copy = segment;
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(SegmentShaper::shape(copy, values, 60, 0, 5.0, 48000, 2));
        ours = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    }
    QElapsedTimer timer;
    timer.start();
    QProcess::execute(QStringLiteral("sox"),
        {path, QStringLiteral("-r"), QStringLiteral("48000"), folder().filePath(QStringLiteral("out.wav"))});
    const double sox = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    state.counters["ours_s"] = ours;
    state.counters["sox_s"] = sox;
    state.counters["vs_sox"] = sox / ours;
}
BENCHMARK(ShapeVsSox)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
