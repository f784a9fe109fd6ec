// The missing-media search over a synthetic tree of 20,000 entries, beside `find` doing the same
// search on the same warm tree ("vs_find": our best time over find's best, the target is at most
// 1.5), and the sequence file reader on a 100 MB XML file beside python3's plistlib.load of the
// same file ("speedup_vs_plistlib", the target is at least 3).

#include "TesselApp/Document/MediaFileSearch.h"
#include "TesselApp/Document/TesselSequenceFile.h"

#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCPropertyList.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "PythonAnchor.h"

#include "BenchmarkTiming.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// ---- the search ---------------------------------------------------------------------------------

constexpr int searchEntryCount = 20000;
const char *const searchedName = "take.wav";

struct SearchTree
{
    QTemporaryDir folder;
    int entries = 0;
    int matchesWithinDepth = 0;
};

void touch(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        std::printf("could not write %s\n", qPrintable(path));
}

/// 10 x 10 x 10 folders down to level 3; each level-3 folder holds 15 or 16 files and one folder
/// whose two files sit at level 5, beyond the search depth: 20,000 entries in all. Ten files of the
/// searched name (in either case) lie at level 4 and ten more at level 5.
SearchTree &searchTree()
{
    static SearchTree *made = [] {
        auto *tree = new SearchTree;
        const QString root = tree->folder.path();
        constexpr int folders = 10 + 100 + 1000;
        constexpr int perLeafBeyondFiles = 3; // "deeper" and its two files
        int filesLeft = searchEntryCount - folders - 1000 * perLeafBeyondFiles;
        for (int index = 0; index < 1000; ++index) {
            const QString leaf = QStringLiteral("%1/dir%2/sub%3/leaf%4")
                                     .arg(root)
                                     .arg(index / 100)
                                     .arg(index / 10 % 10)
                                     .arg(index % 10);
            QDir().mkpath(leaf + QStringLiteral("/deeper"));
            const int files = filesLeft / (1000 - index);
            filesLeft -= files;
            for (int f = 0; f < files; ++f) {
                const bool match = f == 0 && index % 100 == 7;
                touch(leaf + u'/' + (match ? QStringLiteral("TAKE.wav") : QStringLiteral("clip%1.wav").arg(f)));
                tree->matchesWithinDepth += match ? 1 : 0;
            }
            for (int f = 0; f < 2; ++f) {
                const bool match = f == 0 && index % 100 == 3;
                touch(leaf + QStringLiteral("/deeper/")
                    + (match ? QString::fromLatin1(searchedName) : QStringLiteral("part%1.wav").arg(f)));
            }
        }
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator walk(root.toStdString(), error), end; walk != end;
             walk.increment(error))
            ++tree->entries;
        std::printf("search tree: %d entries\n", tree->entries);
        return tree;
    }();
    return *made;
}

/// Runs find and answers the number of lines it printed, or -1 when it failed.
int runFind(const QStringList &arguments)
{
    std::vector<QByteArray> encoded;
    encoded.push_back("find");
    for (const QString &argument : arguments)
        encoded.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &item : encoded)
        argv.push_back(item.data());
    argv.push_back(nullptr);

    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "find", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    int lines = 0;
    char buffer[65536];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        lines += int(std::count(buffer, buffer + n, '\n'));
    ::close(pipeEnds[0]);
    if (spawned != 0)
        return -1;
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? lines : -1;
}

void BM_MediaFileSearch(benchmark::State &state)
{
    SearchTree &tree = searchTree();
    const QString root = tree.folder.path();
    const QString name = QString::fromLatin1(searchedName);
    const QStringList findArguments{root, QStringLiteral("-maxdepth"), QStringLiteral("4"), QStringLiteral("-iname"),
        name, QStringLiteral("-xtype"), QStringLiteral("f"), QStringLiteral("-not"), QStringLiteral("-path"),
        QStringLiteral("*/.*")};
    // Warm both: the first walk reads the folders into the caches.
    const int findMatches = runFind(findArguments);
    const qsizetype ourMatches = MediaFileSearch::searchForFile(name, {root}, 4, 20000).size();
    if (findMatches < 0 || findMatches != ourMatches) {
        state.SkipWithError("find and the search disagree");
        return;
    }

    double best = 1e300;
    double bestFind = 1e300;
    for (auto _ : state) {
        bestFind = std::min(bestFind, timed([&] { runFind(findArguments); }));
        QStringList found;
        const double seconds = timed([&] { found = MediaFileSearch::searchForFile(name, {root}, 4, 20000); });
        benchmark::DoNotOptimize(found);
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    state.counters["entries"] = tree.entries;
    state.counters["matches"] = double(ourMatches);
    state.counters["find_ms"] = bestFind * 1000;
    state.counters["vs_find"] = best / bestFind;
}
BENCHMARK(BM_MediaFileSearch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

// ---- the sequence file --------------------------------------------------------------------------

constexpr qint64 sequenceFileBytes = 100'000'000;

struct SequenceFixture
{
    QTemporaryDir folder;
    QString path;
    qint64 bytes = 0;
    int events = 0;
};

/// A sequence of sequences of events, written as the export writes it (the model's dictionary
/// form as an XML property list), grown until the file holds 100 MB.
SequenceFixture &sequenceFixture()
{
    static SequenceFixture *made = [] {
        auto *f = new SequenceFixture;
        std::uint64_t state = 0x9E3779B97F4A7C15ull;
        auto unit = [&state] {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            return double(state >> 11) / double(1ull << 53);
        };
        // One phrase of 1,000 events, measured, then repeated until the target size is reached.
        auto phrase = [&](int index) {
            TesselObjectPtr sequence = TesselObject::make();
            sequence->setValueForKey(TCValue(QStringLiteral("Phrase %1").arg(index)), "name");
            sequence->setValueForKey(TCValue(index * 300.0), "start");
            for (int e = 0; e < 1000; ++e) {
                TesselObjectPtr event = TesselObject::make();
                event->setValueForKey(TCValue(QStringLiteral("Event %1").arg(e)), "name");
                event->setValueForKey(TCValue(e * 0.25 + unit() * 0.1), "start");
                event->setValueForKey(TCValue(0.05 + unit() * 2), "duration");
                event->setValueForKey(TCValue(110.0 + unit() * 800), "frequency");
                event->setValueForKey(TCValue(unit()), "volume");
                sequence->addSubObject(event, false);
            }
            sequence->updateDuration();
            return sequence;
        };
        const qint64 phraseBytes = TCPropertyList::writeXML(TCValue(phrase(0)->xmlDictionary())).size();
        const int phrases = int((sequenceFileBytes + phraseBytes - 1) / phraseBytes);
        TesselObjectPtr piece = TesselObject::make();
        piece->setValueForKey(TCValue(QStringLiteral("Piece")), "name");
        for (int p = 0; p < phrases; ++p)
            piece->addSubObject(phrase(p), false);
        piece->updateDuration();
        const QByteArray bytes = TCPropertyList::writeXML(TCValue(piece->xmlDictionary()));
        f->path = f->folder.filePath(QStringLiteral("Piece.xml"));
        QFile file(f->path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::printf("the sequence file could not be written\n");
            std::exit(1);
        }
        f->bytes = bytes.size();
        f->events = phrases * 1000;
        std::printf("sequence file: %d events, XML %.1f MB\n", f->events, f->bytes / 1e6);
        return f;
    }();
    return *made;
}

const char *const plistlibLoadScript = R"(
import plistlib, sys, time
times = []
for _ in range(2):
    with open(sys.argv[1], 'rb') as f:
        t = time.perf_counter(); value = plistlib.load(f); times.append(time.perf_counter() - t)
    del value
print('load', min(times))
)";

void BM_SequenceFileRead(benchmark::State &state)
{
    SequenceFixture &f = sequenceFixture();
    double best = 1e300;
    for (auto _ : state) {
        TesselObjectPtr object;
        const double seconds = timed([&] { object = TesselSequenceFile::read(f.path); });
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
        if (!object || object->subObjects().empty()) {
            state.SkipWithError("the sequence file was not read");
            return;
        }
    }
    // Where the time goes: the property-list parse and the model's reading of the parsed form,
    // each on its own.
    QFile file(f.path);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    TCValue root;
    TCPropertyList::ReadOptions options;
    options.maximumDepth = 4096;
    const double parse = timed([&] { root = TCPropertyList::read(bytes, nullptr, options); });
    TesselObjectPtr built;
    const double build = timed([&] { built = TesselObject::objectFromXMLDictionary(root.dictionary()); });
    state.counters["parse_ms"] = parse * 1000;
    state.counters["model_read_ms"] = build * 1000;
    state.counters["MB"] = double(f.bytes) / 1e6;
    static const std::map<std::string, double> python
        = pythonTimings(QString::fromLatin1(plistlibLoadScript), {sequenceFixture().path});
    if (auto found = python.find("load"); found != python.end())
        state.counters["speedup_vs_plistlib"] = found->second / best;
}
BENCHMARK(BM_SequenceFileRead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
