// Open and save of a 100,000-event document (100 sequences of 1,000 events, 15 keys each) beside
// python3's plistlib on the same bytes in the same run; the heap the model keeps per event after
// opening and after saving; and the dictionary form of the whole tree after one edit beside the
// cold form.
#include <TesselCore/ObjectModel/TesselDocumentModel.h>
#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "BenchmarkMeasures.h"
#include "BenchmarkTiming.h"
#include "PythonAnchor.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace {

// Builds one large document, then times opening it, saving it and forming its dictionary tree,
// both cold and after a single edit. document() makes the XML once; the benchmarks open models of
// their own from those bytes, so edits in one do not reach another. Opening and saving are set
// against plistlib, which reads the same bytes from a file. The tree form is compared with its own
// cold time instead, passed from one benchmark to the next through s_coldFormSeconds.
constexpr int sequenceCount = 100;
constexpr int eventsPerSequence = 1000;
constexpr int eventCount = sequenceCount * eventsPerSequence;

// xml is what the benchmarks open, and path names the file with the same bytes that is handed to
// Python.
struct Document
{
    std::unique_ptr<TesselDocumentModel> model;
    QByteArray xml;
    QTemporaryDir folder;
    QString path;
};

/// The document, built once through the model's own writes: every event has the ten initial keys
/// and the five that writing a frequency couples.
Document &document()
{
    static Document *made = [] {
        auto *d = new Document;
        d->model = std::make_unique<TesselDocumentModel>();
        // A fixed seed, so that runs work on the same document and their figures can be compared.
        BenchmarkRandom random(0x2545F4914F6CDD1Dull);
        for (int s = 0; s < sequenceCount; ++s) {
            TesselObjectPtr sequence = TesselObject::make();
            sequence->setValueForKey(TCValue(QStringLiteral("Sequence %1").arg(s)), "name");
            sequence->setValueForKey(TCValue(s * 300.0), "start");
            for (int e = 0; e < eventsPerSequence; ++e) {
                TesselObjectPtr event = TesselObject::make();
                event->setValueForKey(TCValue(QStringLiteral("Event %1").arg(e)), "name");
                event->setValueForKey(TCValue(e * 0.25 + random.unit() * 0.1), "start");
                event->setValueForKey(TCValue(0.05 + random.unit() * 2), "duration");
                event->setValueForKey(TCValue(110.0 + random.unit() * 800), "frequency");
                sequence->addSubObject(event, false);
            }
            // Called once the sequence has its thousand events, not after each of them.
            sequence->updateDuration();
            d->model->objects().push_back(sequence);
        }
        d->model->setSessionValueForKey(TCValue(QByteArray(2000, 's')), "tesselZendrySession");
        d->model->setSessionValueForKey(TCValue(eventCount + 1), "nextTesselNumber");
        // Taken after the objects and session values are in place; anything set later would be
        // missing from both the bytes and the file.
        d->xml = d->model->dataRepresentation();
        d->path = d->folder.filePath(QStringLiteral("document.tessel"));
        QFile file(d->path);
        if (file.open(QIODevice::WriteOnly))
            file.write(d->xml);
        std::printf("document: %d sequences of %d events, %lld keys per event, XML %.1f MB\n", sequenceCount,
            eventsPerSequence, static_cast<long long>(d->model->objects()[0]->subObjects()[0]->dictionary().size()),
            d->xml.size() / 1e6);
        return d;
    }();
    return *made;
}

/// plistlib's best of two runs of loads and dumps on the same bytes, in seconds (measured once).
const std::map<std::string, double> &plistlibSeconds()
{
    // Python runs on the first report and not again. It needs document() to have written the file,
    // which the call in the argument sees to.
    static const std::map<std::string, double> seconds
        = pythonTimings(QString::fromLatin1(plistlibLoadsDumpsScript()), {document().path});
    return seconds;
}

void reportAgainst(benchmark::State &state, const char *operation, double seconds)
{
    const auto &python = plistlibSeconds();
    const auto found = python.find(operation);
    // Without a figure for this operation the two counters are left out and the benchmark's own
    // time still stands.
    if (found == python.end())
        return;
    state.counters["plistlib_s"] = found->second;
    // Above 1 means faster than plistlib: 0.5 s there and 0.1 s here gives 5.
    state.counters["speedup"] = found->second / seconds;
}

// The time and MB/s come from opening alone. The heap is read again after a save in the same pass,
// outside the timed part, and the two heap counters hold the last iteration's values.
void BM_ObjectModelDocumentFromData(benchmark::State &state)
{
    Document &d = document();
    std::unique_ptr<TesselDocumentModel> model;
    double best = 1e300;
    double loadedPerEvent = 0, savedPerEvent = 0;
    for (auto _ : state) {
        model.reset(); // freeing the last document is not part of opening
        // Read after the reset, so that the last model's memory is not part of the baseline. A
        // growth of 50,000,000 bytes over the 100,000 events would be 500 per event.
        const size_t before = heapInUse();
        const double seconds = timed([&] { model = TesselDocumentModel::fromData(d.xml); });
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
        if (!model || model->objects().size() != std::size_t(sequenceCount)) {
            state.SkipWithError("the document did not open");
            return;
        }
        const size_t loaded = heapInUse();
        loadedPerEvent = double(loaded - before) / eventCount;
        // The save fills every object's cached form; the bytes themselves are written out and freed.
        {
            // The inner block destroys the saved bytes before the heap is read again; otherwise
            // the whole XML would count as memory the model keeps.
            const QByteArray saved = model->dataRepresentation();
            benchmark::DoNotOptimize(saved.size());
        }
        // Measured from the same baseline as the loaded figure and so includes it; the difference
        // between the two is what the save left behind.
        savedPerEvent = double(heapInUse() - before) / eventCount;
    }
    state.counters["bytes_per_event_loaded"] = loadedPerEvent;
    state.counters["bytes_per_event_after_save"] = savedPerEvent;
    state.counters["MB/s"] = double(d.xml.size()) / 1e6 / best;
    reportAgainst(state, "loads", best);
}
BENCHMARK(BM_ObjectModelDocumentFromData)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Opening happens on each pass but outside timed(), and with manual time it does not count.
void BM_ObjectModelDocumentDataRepresentationCold(benchmark::State &state)
{
    Document &d = document();
    double best = 1e300;
    for (auto _ : state) {
        // A freshly opened document: no object has a cached form yet.
        std::unique_ptr<TesselDocumentModel> model = TesselDocumentModel::fromData(d.xml);
        QByteArray bytes;
        const double seconds = timed([&] { bytes = model->dataRepresentation(); });
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
        // The save must give back the opened bytes exactly, or the time would belong to a
        // different output. The comparison comes after the clock has stopped.
        if (bytes != d.xml)
            state.SkipWithError("the saved bytes differ from the opened ones");
    }
    state.counters["MB/s"] = double(d.xml.size()) / 1e6 / best;
    reportAgainst(state, "dumps", best);
}
BENCHMARK(BM_ObjectModelDocumentDataRepresentationCold)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_ObjectModelDocumentDataRepresentationAfterOneEdit(benchmark::State &state)
{
    Document &d = document();
    // One model for the whole loop, saved once beforehand so that the objects' cached forms are
    // filled before the first edit.
    std::unique_ptr<TesselDocumentModel> model = TesselDocumentModel::fromData(d.xml);
    (void)model->dataRepresentation();
    // An event from the middle of a sequence in the middle of the document.
    TesselObjectPtr event = model->objects()[50]->subObjects()[500];
    int n = 0;
    double best = 1e300;
    for (auto _ : state) {
        // The counter makes the value differ on every pass, so no write repeats the one before.
        // The edit itself is not timed.
        event->setValueForKey(TCValue(++n), "volume");
        const double seconds = timed([&] { benchmark::DoNotOptimize(model->dataRepresentation().size()); });
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    // Compared with a full dumps by plistlib, the same yardstick as the cold save.
    reportAgainst(state, "dumps", best);
}
BENCHMARK(BM_ObjectModelDocumentDataRepresentationAfterOneEdit)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

/// The cold dictionary form of the whole tree (every sequence under one root), in seconds.
double s_coldFormSeconds = 0;

// Puts the model's sequences under a single root, so that one xmlDictionary() call covers the
// whole tree.
TesselObjectPtr treeOf(TesselDocumentModel &model)
{
    TesselObjectPtr root = TesselObject::make();
    for (const TesselObjectPtr &sequence : model.objects())
        root->addSubObject(sequence, false);
    return root;
}

void BM_ObjectModelFormCold(benchmark::State &state)
{
    Document &d = document();
    double best = 1e300;
    for (auto _ : state) {
        // A new model and tree for each pass, because forms kept from an earlier call would no
        // longer be cold. Neither opening nor building the tree is timed.
        std::unique_ptr<TesselDocumentModel> model = TesselDocumentModel::fromData(d.xml);
        TesselObjectPtr root = treeOf(*model);
        const double seconds = timed([&] { benchmark::DoNotOptimize(root->xmlDictionary().size()); });
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    // Left for BM_ObjectModelFormAfterOneChange, which is registered later and so runs after this
    // one in the usual order.
    s_coldFormSeconds = best;
}
BENCHMARK(BM_ObjectModelFormCold)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Reports a mean over however many iterations the library chooses, unlike the fixed counts and
// best times of the other benchmarks here.
void BM_ObjectModelFormAfterOneChange(benchmark::State &state)
{
    Document &d = document();
    std::unique_ptr<TesselDocumentModel> model = TesselDocumentModel::fromData(d.xml);
    TesselObjectPtr root = treeOf(*model);
    (void)root->xmlDictionary();
    TesselObjectPtr event = model->objects()[50]->subObjects()[500];
    int n = 0;
    double total = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        // Keeps the edit out of the library's own clock; timed() below leaves it out of form_us as
        // well.
        state.PauseTiming();
        event->setValueForKey(TCValue(++n), "volume");
        state.ResumeTiming();
        const double seconds = timed([&] { benchmark::DoNotOptimize(root->xmlDictionary().size()); });
        total += seconds;
        ++runs;
    }
    const double mean = total / double(runs);
    state.counters["form_us"] = mean * 1e6;
    // Still 0 when the cold benchmark did not run, for instance because a filter left it out; the
    // comparison is then omitted. A cold form of 0.2 s and a mean of 0.0001 s give a speedup of
    // 2000.
    if (s_coldFormSeconds > 0) {
        state.counters["cold_form_ms"] = s_coldFormSeconds * 1e3;
        state.counters["speedup_vs_cold"] = s_coldFormSeconds / mean;
    }
}
BENCHMARK(BM_ObjectModelFormAfterOneChange)->Unit(benchmark::kMicrosecond);

} // namespace
