// The main-thread part of an FFT file export (lookup, detached copy, progress entry) for a
// spectrum of 2049 bins by 5,000 frames with phases, beside one memcpy of its two planes; and a
// class change on 10,000 selected events with its undo recording, beside a plain loop that reads
// each instrument by inheritance and writes the same integer.
#include "TesselApp/Document/DocumentLoadProgress.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Pool/DocumentPool.h"

#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/ObjectModel/TesselDocumentModel.h>
#include <TesselCore/ObjectModel/TesselFFTFileFormat.h>
#include <TesselCore/TCUndoManager.h>

#include "BenchmarkTiming.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Two scenes each build a document before the measured loops and reset its object index once the
// objects are in the model, because the benchmarks look objects up by id through that index.
// SpectrumScene serves the export and the memcpy, EventScene the class change and the plain loop,
// so each pair works on equal data. Every benchmark makes its own scene, so changes made by one do
// not reach another.
constexpr std::uint64_t binCount = 2049;
constexpr std::uint64_t frameCount = 5000;
constexpr int eventCount = 10000;

struct SpectrumScene
{
    std::unique_ptr<TesselDocument> document = std::make_unique<TesselDocument>();
    std::shared_ptr<FFT> fft = TesselObject::make<FFT>();

    SpectrumScene()
    {
        // One plane is 2049 x 5000 floats, or 40,980,000 bytes; the two together come to
        // 81,960,000 bytes, which is what the memcpy benchmark moves in an iteration.
        std::vector<float> plane(binCount * frameCount, 0.5f);
        fft->setBinCount(binCount);
        fft->setSampleRate(48000);
        fft->setMagnitudeData(TCByteBlock::copy(plane.data(), plane.size() * sizeof(float)));
        fft->setPhaseData(TCByteBlock::copy(plane.data(), plane.size() * sizeof(float)));
        fft->setValueForKey(TCValue(QStringLiteral("Spectrum")), "name");
        document->model().objects().push_back(fft);
        document->resetObjectIndex();
    }
};

void BM_ExportFFTFileMainThreadPart(benchmark::State &state)
{
    SpectrumScene scene;
    const QString id = scene.fft->uuid();
    for (auto _ : state) {
        const auto found = std::dynamic_pointer_cast<FFT>(scene.document->objectIndex().value(id));
        // The copy lives only for the loop body, so freeing it counts toward the iteration as
        // well.
        TesselFFTFileContents copy = TesselFFTFileFormat::contentsOf(*found);
        const QUuid entry
            = DocumentLoadProgress::shared().begin(QStringLiteral("s.tesselfft"), QStringLiteral("Writing"));
        benchmark::DoNotOptimize(copy);
        DocumentLoadProgress::shared().finish(entry);
    }
}
BENCHMARK(BM_ExportFFTFileMainThreadPart)->Unit(benchmark::kMicrosecond);

void BM_MemcpyOfTheSpectrumPlanes(benchmark::State &state)
{
    SpectrumScene scene;
    const TCByteBlock &magnitudes = scene.fft->magnitudeData();
    const TCByteBlock &phases = scene.fft->phaseData();
    // Allocated and zeroed once before the loop, so the copies write to memory that has already
    // been touched.
    std::vector<char> target(magnitudes.size() + phases.size());
    for (auto _ : state) {
        std::memcpy(target.data(), magnitudes.data(), magnitudes.size());
        std::memcpy(target.data() + magnitudes.size(), phases.data(), phases.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyOfTheSpectrumPlanes)->Unit(benchmark::kMicrosecond);

struct EventScene
{
    std::unique_ptr<TesselDocument> document = std::make_unique<TesselDocument>();
    TCUndoManager undo;
    QSet<QString> ids;

    EventScene()
    {
        // With grouping by event off, the benchmark has to open and close its undo groups itself.
        // The document is then given the address of this member, so the scene has to outlive its
        // use.
        undo.setGroupsByEvent(false);
        document->undoManager = &undo;
        TesselObjectPtr sequence = TesselObject::make();
        sequence->setValueForKey(TCValue(312LL), "csoundInstrument");
        for (int e = 0; e < eventCount; ++e) {
            TesselObjectPtr event = TesselObject::make();
            event->setValueForKey(TCValue(e * 0.25), "start");
            event->setValueForKey(TCValue(0.2), "duration");
            // Even events carry their own instrument between 301 and 309 (event 2 has 303, event
            // 10 has 302); odd events have none and take 312 from the sequence.
            if (e % 2 == 0)
                event->setValueForKey(TCValue(301LL + e % 9), "csoundInstrument");
            sequence->addSubObject(event, false);
            ids.insert(event->uuid());
        }
        document->model().objects().push_back(sequence);
        document->resetObjectIndex();
    }
};

void BM_SetCsoundClassOnTenThousandEvents(benchmark::State &state)
{
    EventScene scene;
    for (auto _ : state) {
        scene.undo.beginUndoGrouping();
        scene.document->pool().setCsoundClass(CsoundInstrumentClass::crescendo, std::nullopt, 3, scene.ids);
        scene.undo.endUndoGrouping();
        // The recorded actions are dropped off the clock so that they do not pile up over the
        // iterations. The events are not set back: from the second iteration on they start as the
        // first one left them.
        state.PauseTiming();
        scene.undo.removeAllActions();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SetCsoundClassOnTenThousandEvents)->Unit(benchmark::kMillisecond);

void BM_PlainInstrumentLoopOnTenThousandEvents(benchmark::State &state)
{
    EventScene scene;
    const TCKey key("csoundInstrument");
    for (auto _ : state) {
        for (const QString &id : std::as_const(scene.ids)) {
            const TesselObjectPtr object = scene.document->objectIndex().value(id);
            const TCValue value = object->nearestValueForKey(u"csoundInstrument");
            // In the first pass an odd event gets the inherited 312 as a value of its own, so
            // later passes find it on the event itself.
            object->setValueForKey(TCValue(static_cast<long long>(value.integerValue())), key);
        }
    }
}
BENCHMARK(BM_PlainInstrumentLoopOnTenThousandEvents)->Unit(benchmark::kMillisecond);

} // namespace
