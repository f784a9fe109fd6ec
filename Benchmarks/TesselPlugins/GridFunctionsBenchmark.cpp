// TimeQuantisation of 10,000 events against a 10,000-point grid, next to a deep copy of the same
// events: the quantisation must stay within twice the copy's time.
#include <TesselPlugins/Grids/TimeQuantisation.h>

#include <TesselPluginAPI/Functions/TesselFunctionContext.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Event i starts at i * spacing + 0.013, so with a spacing of 0.25 event 4 starts at 1.013. The
// single update() comes after the last child has been added, so no object is returned before it
// has run.
TesselObjectPtr makeSequence(std::size_t count, double spacing, double duration)
{
    const TesselObjectPtr sequence = TesselObject::objectFromXMLDictionary(TCDictionary{{"type", "TesselObject"}});
    for (std::size_t i = 0; i < count; ++i) {
        const TesselObjectPtr event = TesselObject::objectFromXMLDictionary(TCDictionary{{"type", "TesselObject"}});
        event->setValueForKey(static_cast<double>(i) * spacing + 0.013, TCKey("start"));
        event->setValueForKey(duration, TCKey("duration"));
        event->setValueForKey(-6.0, TCKey("volume"));
        event->setValueForKey(440.0, TCKey("frequency"));
        sequence->addSubObject(event, false);
    }
    sequence->update();
    return sequence;
}

const TesselObjectPtr &events()
{
    // Built on the first call and shared by later ones, which is why the benchmarks work on copies
    // of it. A duration of 0.3 at a spacing of 0.25 makes neighbours overlap by 0.05.
    static const TesselObjectPtr sequence = makeSequence(10000, 0.25, 0.3);
    return sequence;
}

const TesselObjectPtr &grid()
{
    // The spacing differs from that of the events by 0.01, so the distance between event i and
    // point i grows with i: event 100 starts at 25.013, point 100 at 26.013. The last point, at
    // 2599.753, lies beyond the last event, at 2499.763.
    static const TesselObjectPtr sequence = makeSequence(10000, 0.26, 0.26);
    return sequence;
}

void DeepCopyOfTheEvents(benchmark::State &state)
{
    for (auto _ : state) {
        TesselObjectPtr copy = events()->copy();
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(DeepCopyOfTheEvents)->Unit(benchmark::kMillisecond);

void TimeQuantisationOfTheEvents(benchmark::State &state)
{
    const auto context = std::make_shared<TesselBasicFunctionContext>();
    for (auto _ : state) {
        state.PauseTiming();
        // The function may reorder its inputs: each run gets its own, as the document hands copies.
        const TesselObjectPtr source = events()->copy();
        const TesselObjectPtr points = grid()->copy();
        state.ResumeTiming();
        TimeQuantisation function;
        function.setContext(context);
        function.setInputObject(points, QStringLiteral("grid"));
        function.setInputObject(source, QStringLiteral("source"));
        function.perform();
        benchmark::DoNotOptimize(function.output());
        state.PauseTiming();
        // Drops the function's hold on its result while the clock is stopped. Otherwise the
        // function's destructor would do it at the end of the pass, in timed code.
        function.setOutputObject(nullptr);
        state.ResumeTiming();
    }
}
BENCHMARK(TimeQuantisationOfTheEvents)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
