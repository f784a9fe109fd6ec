// The digest, the fingerprint and the dump of a 100,000-event document, each beside the python
// oracle's reckoning of the same document in the same run. Property-list parsing is left out on
// both sides: the oracle times its passes over the loaded plist, we time ours over the open document.
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Scripting/ScriptingFingerprint.h"

#include <TesselCore/ObjectModel/TesselDocumentModel.h>
#include <TesselScripting/ScriptValue.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "BenchmarkTiming.h"
#include "DocumentShapes.h"
#include "PythonAnchor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <string>

namespace {

struct Fixture
{
    std::unique_ptr<TesselDocument> document;
    std::map<std::string, double> oracle;
    int events = 0;
};

/// The rich shape: nested dictionaries, lists, texts with specials and non-ASCII names, so every
/// branch of the canonical writer is exercised.
Fixture &fixture()
{
    static Fixture *made = [] {
        auto *f = new Fixture;
        const DocumentShapeInfo &info = *std::find_if(documentShapes().begin(), documentShapes().end(),
            [](const DocumentShapeInfo &shape) { return shape.shape == DocumentShape::Rich; });
        f->events = documentShapeEventCount(info, false);
        const QByteArray bytes = makeShapeDocument(info, false)->dataRepresentation();
        f->document = TesselDocument::fromData(bytes);
        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("rich.tessel")));
        if (!f->document || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::printf("the benchmark document could not be made\n");
            std::exit(1);
        }
        file.close();
        f->oracle = pythonTimings(QStringLiteral("import sys; sys.path.insert(0, sys.argv[1]); import digest_oracle; "
                                                 "digest_oracle.time_passes(sys.argv[2])"),
            {QStringLiteral(TESSEL_END_TO_END_DIR), file.fileName()});
        return f;
    }();
    return *made;
}

/// Times `body` once per iteration and reports the best pass beside the oracle's `name` pass.
template <typename Body> void measureBesideOracle(benchmark::State &state, const char *name, Body body)
{
    Fixture &f = fixture();
    double best = std::numeric_limits<double>::infinity();
    for (auto _ : state) {
        const double seconds = timed([&] { benchmark::DoNotOptimize(body(*f.document)); });
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    state.counters["events"] = f.events;
    state.counters["best_ms"] = best * 1000;
    const auto oracle = f.oracle.find(name);
    if (oracle != f.oracle.end()) {
        state.counters["oracle_ms"] = oracle->second * 1000;
        state.counters["vs_oracle"] = oracle->second / best;
    }
}

void BM_Digest(benchmark::State &state)
{
    measureBesideOracle(state, "digest", [](TesselDocument &document) {
        const TesselObjectList &roots = document.model().objects();
        return std::make_pair(ScriptingFingerprint::savedFormsHash(roots, true), document.scriptingEventCount());
    });
}

/// The whole command's work: the strips' hash and the counts as well as the contents' hash.
void BM_Fingerprint(benchmark::State &state)
{
    measureBesideOracle(state, "fingerprint", [](TesselDocument &document) { return document.scriptingFingerprint(); });
}

void BM_Dump(benchmark::State &state)
{
    measureBesideOracle(state, "dump",
        [](TesselDocument &document) { return ScriptingFingerprint::dumpLines(document.model().objects()); });
}

} // namespace

BENCHMARK(BM_Digest)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fingerprint)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dump)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return runBenchmarksWithApplication(argc, argv);
}
