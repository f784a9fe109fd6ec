// Classifying 10,000 dropped files beside its anchor, the bare extension lookup in the MIME database
// of the same paths, measured in the same iterations. The files exist, so the folder test pays for
// a real stat.
#include "TesselApp/Pool/PoolFileDropKind.h"

#include "BenchmarkTiming.h"

#include <benchmark/benchmark.h>

#include <QtCore/QFile>
#include <QtCore/QMimeDatabase>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr int fileCount = 10000;

/// A drop as composers make them: mostly sound, some scores, MIDI, video and text, a few oddities.
const std::vector<const char *> mixedExtensions{"wav", "WAV", "aiff", "flac", "mp3", "ogg", "opus", "caf", "m4a", "mid",
    "musicxml", "xml", "mxl", "mp4", "mov", "mkv", "txt", "csv", "tsv", "pdf", "tesselfft", "tessel", "json", "zq9xv",
    ""};
/// Only extensions that the name rules leave to the MIME database.
const std::vector<const char *> lookedUpExtensions{
    "wav", "aiff", "flac", "mp3", "m4a", "mid", "mp4", "mov", "mkv", "txt", "csv", "pdf", "json", "zq9xv"};

QStringList droppedPaths(const QTemporaryDir &folder, const std::vector<const char *> &extensions)
{
    QStringList paths;
    paths.reserve(fileCount);
    for (int i = 0; i < fileCount; ++i) {
        const QString extension = QString::fromLatin1(extensions[i % extensions.size()]);
        QString name = QStringLiteral("take %1").arg(i);
        if (!extension.isEmpty())
            name += u'.' + extension;
        const QString path = folder.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        paths.append(path);
    }
    return paths;
}

void classifyBesideLookup(benchmark::State &state, const std::vector<const char *> &extensions)
{
    QTemporaryDir folder;
    const QStringList paths = droppedPaths(folder, extensions);
    if (paths.size() != fileCount) {
        state.SkipWithError("could not make the files");
        return;
    }
    const QMimeDatabase database;
    double best = 1e300;
    double bestLookup = 1e300;
    for (auto _ : state) {
        bestLookup = std::min(bestLookup, timed([&] {
            for (const QString &path : paths)
                benchmark::DoNotOptimize(database.mimeTypeForFile(path, QMimeDatabase::MatchExtension));
        }));
        int audio = 0;
        const double seconds = timed([&] {
            for (const QString &path : paths)
                audio += PoolFileDropKind::kind(path) == PoolFileDropKind::Kind::audio;
        });
        benchmark::DoNotOptimize(audio);
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    state.counters["lookup_ms"] = bestLookup * 1000;
    state.counters["vs_lookup"] = best / bestLookup;
}

void BM_ClassifyTenThousandDroppedFiles(benchmark::State &state)
{
    classifyBesideLookup(state, mixedExtensions);
}
BENCHMARK(BM_ClassifyTenThousandDroppedFiles)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// The worst case: every name goes to the database and through the conformance tests.
void BM_ClassifyTenThousandLookedUpFiles(benchmark::State &state)
{
    classifyBesideLookup(state, lookedUpExtensions);
}
BENCHMARK(BM_ClassifyTenThousandLookedUpFiles)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace
