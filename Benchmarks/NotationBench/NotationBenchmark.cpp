// LilyPond export of a 10,000-event sequence (three overlapping voices: triplet runs, chords,
// bass notes, changing dynamics) beside its anchors measured in the same run: lilypond engraving
// the text the export wrote ("vs_lilypond": how many times faster the export is; at least 100),
// and the export of the first 2,000 events ("over_2000": the ratio of the two exports; at most 6).
// Export times are the best of interleaved rounds, in thread CPU time; lilypond's is one timed run,
// wall clock.

#include <TesselNotation/TesselNotationExport.h>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>

namespace {

using Clock = std::chrono::steady_clock;

double hz(double midi)
{
    return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
}

std::vector<TesselNotationEvent> sequence(std::size_t count)
{
    std::vector<TesselNotationEvent> events;
    events.reserve(count);
    const double beat = 0.5;
    std::uint32_t noise = 2463534242u;
    const auto next = [&noise] {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        return noise;
    };
    for (long long b = 0; events.size() < count; ++b) {
        const double start = double(b) * beat;
        const double level = -8.0 - double((b / 8) % 6) * 7.0;
        // Upper voice: triplet eighths.
        for (int k = 0; k < 3 && events.size() < count; ++k)
            events.emplace_back(
                start + k * beat / 3, beat / 3, hz(76 + double(next() % 12)), level, std::nullopt, std::nullopt, 0);
        // Middle voice: three-note chords on every beat.
        const double root = 60 + double(next() % 5);
        for (const double interval : {0.0, 4.0, 7.0})
            if (events.size() < count)
                events.emplace_back(start, beat, hz(root + interval), level, std::nullopt, std::nullopt, 0);
        // Bass: dotted quarters overlapping the beats.
        if (b % 3 == 0 && events.size() < count)
            events.emplace_back(
                start + beat / 2, beat * 1.5, hz(40 + double(next() % 10)), level, std::nullopt, std::nullopt, 0);
    }
    return events;
}

NotationExportSettings settings()
{
    NotationExportSettings s;
    s.tempoBPM = 120;
    s.beatsPerMeasure = 4;
    s.beatUnit = 4;
    s.maxDivider = 7;
    s.dynamicsThresholds = QStringLiteral("ffff=-5 fff=-10 ff=-15 f=-20 mf=-25 mp=-30 p=-35 pp=-40 ppp=-45 pppp=-50");
    s.dynamicsFallback = QStringLiteral("ppppp");
    s.shortEventHandling = QStringLiteral("keep");
    s.staffLayout = QStringLiteral("single staff");
    s.showDynamics = true;
    return s;
}

// The export runs on this thread alone, so its CPU time is the figure least disturbed by other work
// on the machine.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double bestExportSeconds(const std::vector<TesselNotationEvent> &events, int rounds, QString *text)
{
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < rounds; ++i) {
        const double begin = threadSeconds();
        std::optional<QString> written = TesselLilyPondExporter::exportWithEvents(events, settings(), nullptr);
        best = std::min(best, threadSeconds() - begin);
        if (!written)
            return -1;
        if (text)
            *text = std::move(*written);
    }
    return best;
}

void BM_LilyPondExport10000(benchmark::State &state)
{
    const std::vector<TesselNotationEvent> all = sequence(10000);
    const std::vector<TesselNotationEvent> first(all.begin(), all.begin() + 2000);
    QString text;
    if (bestExportSeconds(all, 1, &text) < 0) {
        state.SkipWithError("the export failed");
        return;
    }
    for (auto _ : state) {
        const double seconds = bestExportSeconds(all, 1, nullptr);
        state.SetIterationTime(seconds);
    }
    // Interleaved, so that both sizes meet the same conditions on a shared machine.
    double ours = std::numeric_limits<double>::infinity();
    double smaller = ours;
    for (int round = 0; round < 7; ++round) {
        ours = std::min(ours, bestExportSeconds(all, 1, nullptr));
        smaller = std::min(smaller, bestExportSeconds(first, 3, nullptr));
    }

    QTemporaryDir folder;
    const QString path = folder.filePath("bench.ly");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0) {
        state.SkipWithError("the LilyPond file could not be written");
        return;
    }
    file.close();
    QProcess lilypond;
    lilypond.setWorkingDirectory(folder.path());
    const auto begin = Clock::now();
    lilypond.start("lilypond", {"-o", folder.filePath("bench"), path});
    const bool finished = lilypond.waitForFinished(30 * 60 * 1000);
    const double engraving = std::chrono::duration<double>(Clock::now() - begin).count();
    if (!finished || lilypond.exitCode() != 0) {
        state.SkipWithError("lilypond did not engrave the export");
        return;
    }
    state.counters["events"] = double(all.size());
    state.counters["export_s"] = ours;
    state.counters["export2000_s"] = smaller;
    state.counters["lilypond_s"] = engraving;
    state.counters["vs_lilypond"] = engraving / ours;
    state.counters["over_2000"] = ours / smaller;
}

} // namespace

BENCHMARK(BM_LilyPondExport10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
