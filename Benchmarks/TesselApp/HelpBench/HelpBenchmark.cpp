// The help on the main thread: parsing the whole function reference (beside reading its files'
// bytes alone), and one search keystroke over every chapter and function once the page texts are
// cached (beside a plain substring scan of the same texts). Thread CPU time: the machine is shared.
#include "TesselApp/Help/FunctionReferenceLibrary.h"
#include "TesselApp/Help/HelpSearch.h"
#include "TesselApp/Help/ManualWebLibrary.h"
#include "TesselApp/Help/TesselResources.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include "BenchmarkTiming.h"

#include <benchmark/benchmark.h>

namespace {

// Two pairs of benchmarks, each setting a real help operation beside a simpler pass over the same
// input. The reading and the parsing both take their folder from here, so their times can be
// compared; the search and the plain scan share the queries of keystrokes(). Listings, groups and
// page texts that a timed body needs as input are prepared before its loop, and each body reports
// its own time through SetIterationTime.
QString referenceFolder()
{
    return TesselResources::locate(QStringLiteral("FunctionReference"));
}

void BM_HelpBench_ReadReferenceBytes(benchmark::State &state)
{
    const QDir folder(referenceFolder());
    const QStringList files = folder.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
    qint64 bytes = 0;
    for (auto _ : state) {
        // Starts again in each iteration, so the "bytes" counter holds the size of one pass and
        // not of all 100.
        bytes = 0;
        state.SetIterationTime(cpuTimed([&] {
            for (const QString &name : files) {
                QFile file(folder.filePath(name));
                // A file that does not open adds no bytes but still counts in "files", which is
                // the length of the listing.
                if (file.open(QIODevice::ReadOnly))
                    bytes += file.readAll().size();
            }
        }));
    }
    state.counters["files"] = double(files.size());
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_HelpBench_ReadReferenceBytes)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

void BM_HelpBench_ParseWholeReference(benchmark::State &state)
{
    const QString folder = referenceFolder();
    qsizetype entries = 0;
    // The entry count leaves the timed lambda and becomes a counter, which also shows whether the
    // folder was found and parsed.
    for (auto _ : state)
        state.SetIterationTime(cpuTimed([&] { entries = FunctionReferenceLibrary::load(folder).size(); }));
    state.counters["entries"] = double(entries);
}
BENCHMARK(BM_HelpBench_ParseWholeReference)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

/// The queries of typing "transpose" letter by letter.
QStringList keystrokes()
{
    QStringList queries;
    const QString word = QStringLiteral("transpose");
    // Starts at 1 because an empty query is not a keystroke: "t", "tr", "tra" and so on up to the
    // whole word, nine queries.
    for (qsizetype i = 1; i <= word.size(); ++i)
        queries << word.left(i);
    return queries;
}

void BM_HelpBench_SearchKeystroke(benchmark::State &state)
{
    const QList<ManualChapter> &chapters = ManualWebLibrary::chapters();
    const QList<FunctionReferenceLibrary::CategoryGroup> groups = FunctionReferenceLibrary::groupedByCategory();
    // The results are dropped on purpose: the calls fill the text cache, which the first timed
    // iteration would otherwise pay for.
    for (const ManualChapter &chapter : chapters)
        (void)ManualWebLibrary::searchableText(chapter);
    const QStringList queries = keystrokes();
    qsizetype found = 0;
    for (auto _ : state) {
        // The nine queries are timed together and divided by their number, so the figure is an
        // average keystroke: 900 µs for the word is reported as 100 µs.
        state.SetIterationTime(cpuTimed([&] {
            for (const QString &query : queries) {
                found += HelpSearch::filteredChapters(chapters, query).size();
                found += HelpSearch::filtered(groups, query).size();
                found += HelpSearch::matches(query, {QString::fromLatin1(HelpSearch::overviewTitle)}) ? 1 : 0;
            }
        }) / double(queries.size()));
    }
    benchmark::DoNotOptimize(found);
    state.counters["chapters"] = double(chapters.size());
}
BENCHMARK(BM_HelpBench_SearchKeystroke)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_HelpBench_PlainScanOfTheSameTexts(benchmark::State &state)
{
    // Flattened before the timing, so that the loop below holds nothing but substring tests. The
    // list must follow what the search benchmark looks through, or the two figures stop being
    // comparable.
    QStringList texts;
    for (const ManualChapter &chapter : ManualWebLibrary::chapters())
        texts << chapter.title << ManualWebLibrary::searchableText(chapter);
    for (const auto &group : FunctionReferenceLibrary::groupedByCategory())
        for (const FunctionReferenceEntry &entry : group.second)
            texts << HelpSearch::searchedTexts(entry);
    texts << QString::fromLatin1(HelpSearch::overviewTitle);
    const QStringList queries = keystrokes();
    qsizetype found = 0;
    for (auto _ : state) {
        state.SetIterationTime(cpuTimed([&] {
            // Each query visits every text, and contains is case-sensitive by default, so no
            // folding of case is included in this figure.
            for (const QString &query : queries)
                for (const QString &text : texts)
                    found += text.contains(query) ? 1 : 0;
        }) / double(queries.size()));
    }
    benchmark::DoNotOptimize(found);
    state.counters["texts"] = double(texts.size());
}
BENCHMARK(BM_HelpBench_PlainScanOfTheSameTexts)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace
