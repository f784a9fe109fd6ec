// The main thread's share of a Transpose run on the selection of 50,000 events: binding the inputs
// (the stamped deep copies, of which the call makes the first slice and later turns the rest) plus
// taking the result in (ids adopted, the splice inside one gesture), without the perform itself,
// which runs on a pool thread. Measured beside one deep copy of the same sequence in the same
// iterations.
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Functions/FunctionRuns.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>
#include <TesselPlugins/Conventions/Transpose.h>

#include <QtCore/QCoreApplication>

#include "BenchmarkTiming.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void BM_TransposeSelectionRunMainThread(benchmark::State &state)
{
    TesselFunctionRegistry::registerFunctionClass(TesselFunctionClass::of<Transpose>());
    auto document = std::make_unique<TesselDocument>();
    TesselObjectPtr sequence = TesselObject::make();
    sequence->setValueForKey(TCValue(QStringLiteral("Run")), "name");
    QSet<QString> all;
    for (int i = 0; i < int(state.range(0)); ++i) {
        TesselObjectPtr event = TesselObject::make();
        event->setValueForKey(TCValue(i * 0.1), "start");
        event->setValueForKey(TCValue(0.2), "duration");
        event->setValueForKey(TCValue(220.0 + i % 400), "frequency");
        sequence->addSubObject(event, false);
        all.insert(event->uuid());
    }
    sequence->updateDuration();
    document->model().objects().push_back(sequence);
    Strip strip;
    strip.id = QStringLiteral("S1");
    StripLayer layer;
    layer.id = QStringLiteral("L1");
    layer.name = QStringLiteral("Layer");
    layer.objectID = sequence->uuid();
    strip.layers = {layer};
    strip.activeLayerID = layer.id;
    document->strips().setStrips({strip});
    document->strips().setActiveStripID(strip.id);
    document->strips().setSelection(all);

    FunctionRuns &runs = document->functions();
    const TCDictionary parameters{{TCKey("transposeFactor"), TCValue(1.0)}};
    double best = 1e300;
    double bestCopy = 1e300;
    double bestBinding = 0;
    for (auto _ : state) {
        bestCopy = std::min(bestCopy, timed([&] { benchmark::DoNotOptimize(sequence->copy()); }));
        QFuture<std::shared_ptr<PerformedRun>> performed;
        const double binding = timed([&] {
            performed = runs.performResolved(TesselFunctionRegistry::makeFunctionNamed(QStringLiteral("Transpose")),
                QStringLiteral("Transpose"), parameters, {});
        });
        while (!performed.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const std::shared_ptr<PerformedRun> run = performed.result();
        const double takingIn = timed([&] { runs.finishRunResolved(*run, true); });
        state.SetIterationTime(binding + takingIn);
        if (binding + takingIn < best) {
            best = binding + takingIn;
            bestBinding = binding;
        }
    }
    state.counters["main_ms"] = best * 1000;
    state.counters["bind_ms"] = bestBinding * 1000;
    state.counters["copy_ms"] = bestCopy * 1000;
    state.counters["vs_copy"] = best / bestCopy;
    TesselFunctionRegistry::unregisterAll();
}
BENCHMARK(BM_TransposeSelectionRunMainThread)
    ->Arg(50000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace
