// Opening and snapshotting a 100,000-event document with parameter links and a session record,
// beside the model reader alone and python3's plistlib on the same bytes in the same run.
#include "TesselApp/Document/DocumentFileWrapper.h"
#include "TesselApp/Document/TesselDocument.h"

#include <TesselCore/ObjectModel/TesselDocumentModel.h>
#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "PythonAnchor.h"

#include "BenchmarkTiming.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>

namespace {

constexpr int sequenceCount = 100;
constexpr int eventsPerSequence = 1000;

struct Fixture
{
    QByteArray bytes;
    QTemporaryDir folder;
    QString path;
};

/// Built through the model's own writes; every tenth event carries a link to its neighbour's volume.
/// The bytes are those of a snapshot, so they hold the session record the document writes itself.
Fixture &fixture()
{
    static Fixture *made = [] {
        auto *f = new Fixture;
        TesselDocumentModel model;
        std::uint64_t state = 0x2545F4914F6CDD1Dull;
        auto unit = [&state] {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            return double(state >> 11) / double(1ull << 53);
        };
        for (int s = 0; s < sequenceCount; ++s) {
            TesselObjectPtr sequence = TesselObject::make();
            sequence->setValueForKey(TCValue(QStringLiteral("Sequence %1").arg(s)), "name");
            sequence->setValueForKey(TCValue(s * 300.0), "start");
            TesselObjectPtr previous;
            for (int e = 0; e < eventsPerSequence; ++e) {
                TesselObjectPtr event = TesselObject::make();
                event->setValueForKey(TCValue(QStringLiteral("Event %1").arg(e)), "name");
                event->setValueForKey(TCValue(e * 0.25 + unit() * 0.1), "start");
                event->setValueForKey(TCValue(0.05 + unit() * 2), "duration");
                event->setValueForKey(TCValue(110.0 + unit() * 800), "frequency");
                if (previous && e % 10 == 0) {
                    event->setValueForKey(TCValue(TCDictionary{{TCKey("sourceID"), previous->valueForKey("id")},
                                              {TCKey("sourceKey"), TCValue("volume")}}),
                        "panLink");
                }
                sequence->addSubObject(event, false);
                previous = event;
            }
            sequence->updateDuration();
            model.objects().push_back(sequence);
        }
        std::unique_ptr<TesselDocument> document = TesselDocument::fromData(model.dataRepresentation());
        std::optional<QByteArray> bytes = document ? document->snapshot(std::nullopt) : std::nullopt;
        if (!bytes) {
            std::printf("the benchmark document could not be made\n");
            std::exit(1);
        }
        f->bytes = *bytes;
        f->path = f->folder.filePath(QStringLiteral("document.tessel"));
        QFile file(f->path);
        if (file.open(QIODevice::WriteOnly))
            file.write(f->bytes);
        std::printf("document: %d events, XML %.1f MB\n", sequenceCount * eventsPerSequence, f->bytes.size() / 1e6);
        return f;
    }();
    return *made;
}

/// plistlib's best of two runs of loads and dumps on the same bytes, in seconds (measured once).
const std::map<std::string, double> &plistlibSeconds()
{
    static const std::map<std::string, double> seconds
        = pythonTimings(QString::fromLatin1(plistlibLoadsDumpsScript()), {fixture().path});
    return seconds;
}

void BM_DocumentOpen(benchmark::State &state)
{
    Fixture &f = fixture();
    // The model reader alone is timed in the same iterations, just before each open, so that both
    // see the same state of the machine; the ratio of the best times is the figure that counts.
    double best = 1e300;
    double bestModelRead = 1e300;
    for (auto _ : state) {
        {
            std::unique_ptr<TesselDocumentModel> model;
            bestModelRead = std::min(bestModelRead, timed([&] { model = TesselDocumentModel::fromData(f.bytes); }));
        }
        std::unique_ptr<TesselDocument> document;
        const double seconds = timed([&] {
            document
                = TesselDocument::open(DocumentFileWrapper{f.bytes, true, false, QStringLiteral("document.tessel")});
        });
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
        if (!document) {
            state.SkipWithError("the document did not open");
            return;
        }
    }
    state.counters["model_read_ms"] = bestModelRead * 1000;
    state.counters["vs_model_read"] = best / bestModelRead;
    const auto &python = plistlibSeconds();
    if (auto found = python.find("loads"); found != python.end())
        state.counters["speedup_vs_plistlib"] = found->second / best;
}
BENCHMARK(BM_DocumentOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_DocumentSnapshot(benchmark::State &state)
{
    Fixture &f = fixture();
    double best = 1e300;
    for (auto _ : state) {
        // A freshly opened document, as a first save after opening finds it.
        std::unique_ptr<TesselDocument> document = TesselDocument::fromData(f.bytes);
        std::optional<QByteArray> bytes;
        const double seconds = timed([&] { bytes = document->snapshot(std::nullopt); });
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
        if (!bytes) {
            state.SkipWithError("the snapshot failed");
            return;
        }
    }
    const auto &python = plistlibSeconds();
    if (auto found = python.find("dumps"); found != python.end())
        state.counters["speedup_vs_plistlib"] = found->second / best;
}
BENCHMARK(BM_DocumentSnapshot)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarksWithApplication(argc, argv);
}
