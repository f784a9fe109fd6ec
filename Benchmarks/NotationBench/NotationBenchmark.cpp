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

NotationExportSettings settings(const QString &layout = QStringLiteral("single staff"))
{
    NotationExportSettings s;
    s.tempoBPM = 120;
    s.beatsPerMeasure = 4;
    s.beatUnit = 4;
    s.maxDivider = 7;
    s.dynamicsThresholds = QStringLiteral("ffff=-5 fff=-10 ff=-15 f=-20 mf=-25 mp=-30 p=-35 pp=-40 ppp=-45 pppp=-50");
    s.dynamicsFallback = QStringLiteral("ppppp");
    s.shortEventHandling = QStringLiteral("keep");
    s.staffLayout = layout;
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

using Exporter = std::optional<QString> (*)(
    const std::vector<TesselNotationEvent> &, const NotationExportSettings &, TesselError *);

double bestExportSeconds(const std::vector<TesselNotationEvent> &events, int rounds, QString *text,
    Exporter exporter = &TesselLilyPondExporter::exportWithEvents,
    const QString &layout = QStringLiteral("single staff"))
{
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < rounds; ++i) {
        const double begin = threadSeconds();
        std::optional<QString> written = exporter(events, settings(layout), nullptr);
        best = std::min(best, threadSeconds() - begin);
        if (!written)
            return -1;
        if (text)
            *text = std::move(*written);
    }
    return best;
}

// Wall-clock seconds of a peer reading the text from a file in a fresh folder (it runs there, so
// relative output names land beside the file); none when it fails.
std::optional<double> peerSeconds(
    const QString &text, const QString &fileName, const QString &program, const QStringList &options)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(fileName);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        return std::nullopt;
    file.close();
    QProcess peer;
    peer.setWorkingDirectory(folder.path());
    const auto begin = Clock::now();
    peer.start(program, QStringList(options) << path);
    const bool finished = peer.waitForFinished(30 * 60 * 1000);
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    if (!finished || peer.exitStatus() != QProcess::NormalExit || peer.exitCode() != 0)
        return std::nullopt;
    return seconds;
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

    const std::optional<double> engraving = peerSeconds(text, "bench.ly", "lilypond", {"-o", "bench"});
    if (!engraving) {
        state.SkipWithError("lilypond did not engrave the export");
        return;
    }
    state.counters["events"] = double(all.size());
    state.counters["export_s"] = ours;
    state.counters["export2000_s"] = smaller;
    state.counters["lilypond_s"] = *engraving;
    state.counters["vs_lilypond"] = *engraving / ours;
    state.counters["over_2000"] = ours / smaller;
}

// Seven overlapping lines: the three above plus four of long notes and off-beat eighths.
std::vector<TesselNotationEvent> sevenVoices(std::size_t count)
{
    std::vector<TesselNotationEvent> events = sequence(count * 7 / 10);
    for (long long b = 0; events.size() < count; ++b) {
        const double start = double(b) * 0.5;
        events.emplace_back(start + 0.25, 0.25, hz(88 + double(b % 5)), -20, std::nullopt, std::nullopt, 0);
        if (b % 2 == 0 && events.size() < count)
            events.emplace_back(start, 1.0, hz(55 + double(b % 3)), -20, std::nullopt, std::nullopt, 0);
        if (b % 4 == 0 && events.size() < count)
            events.emplace_back(start, 2.0, hz(31 + double(b % 4)), -20, std::nullopt, std::nullopt, 0);
        if (b % 4 == 1 && events.size() < count)
            events.emplace_back(start, 1.5, hz(100 + double(b % 3)), -20, std::nullopt, std::nullopt, 0);
    }
    return events;
}

// By-range MusicXML export of 10,000 events in seven voices beside musicxml2ly converting the file
// it wrote ("vs_musicxml2ly": at least 20), and the by-range LilyPond export of the same events
// against the single-staff one ("pooling_over_single": at most 3).
void BM_ByRangeExport10000(benchmark::State &state)
{
    const std::vector<TesselNotationEvent> all = sevenVoices(10000);
    const Exporter musicXML = &TesselMusicXMLExporter::exportWithEvents;
    const Exporter lilyPond = &TesselLilyPondExporter::exportWithEvents;
    const QString byRange = QStringLiteral("by range (up to 4 staves)");
    QString text;
    if (bestExportSeconds(all, 1, &text, musicXML, byRange) < 0) {
        state.SkipWithError("the export failed");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(bestExportSeconds(all, 1, nullptr, musicXML, byRange));
    double ours = std::numeric_limits<double>::infinity();
    double pooledLy = ours;
    double singleLy = ours;
    for (int round = 0; round < 5; ++round) {
        ours = std::min(ours, bestExportSeconds(all, 1, nullptr, musicXML, byRange));
        pooledLy = std::min(pooledLy, bestExportSeconds(all, 1, nullptr, lilyPond, byRange));
        singleLy = std::min(singleLy, bestExportSeconds(all, 1, nullptr, lilyPond));
    }
    const std::optional<double> converting = peerSeconds(text, "bench.musicxml", "musicxml2ly", {"-o", "bench.ly"});
    if (!converting) {
        state.SkipWithError("musicxml2ly did not convert the export");
        return;
    }
    state.counters["events"] = double(all.size());
    state.counters["musicxml_s"] = ours;
    state.counters["musicxml2ly_s"] = *converting;
    state.counters["vs_musicxml2ly"] = *converting / ours;
    state.counters["pooled_ly_s"] = pooledLy;
    state.counters["single_ly_s"] = singleLy;
    state.counters["pooling_over_single"] = pooledLy / singleLy;
}

} // namespace

BENCHMARK(BM_LilyPondExport10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ByRangeExport10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
