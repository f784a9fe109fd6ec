// Set, reduction, analysis and value functions at 10,000 and 100,000 events. Each 100,000-event
// run must take at most 15 times its own 10,000-event run (n log n growth; a quadratic path shows
// about 100 times).
#include <TesselPlugins/ApplyValues/ApplyValuesFromSeq.h>
#include <TesselPlugins/Reductions/MainVoice.h>
#include <TesselPlugins/Reductions/Sum.h>
#include <TesselPlugins/SequenceAnalysis/ExtractEnvSequence.h>
#include <TesselPlugins/SequenceAnalysis/TesselNewChildren.h>
#include <TesselPlugins/Sets/Sets_Intersection.h>

#include <TesselPluginAPI/Functions/TesselFunctionContext.h>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>

namespace {

TesselObjectPtr plainObject()
{
    return TesselObject::objectFromXMLDictionary(TCDictionary{{"type", "TesselObject"}});
}

// Events 0.01 s apart lasting `overlap` × 0.01 s, so that about `overlap` of them sound at once,
// with volumes from a fixed seed.
TesselObjectPtr makeSequence(std::size_t count, double overlap, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> volume(-40, -3);
    const TesselObjectPtr sequence = plainObject();
    for (std::size_t i = 0; i < count; ++i) {
        const TesselObjectPtr event = plainObject();
        event->setValueForKey(static_cast<double>(i) * 0.01, TCKey("start"));
        event->setValueForKey(overlap * 0.01, TCKey("duration"));
        event->setValueForKey(static_cast<double>(volume(random)), TCKey("volume"));
        TOAppendNewChild(sequence, event);
    }
    sequence->update();
    return sequence;
}

const TesselObjectPtr &sequenceFor(std::size_t count, double overlap, unsigned seed)
{
    // Never destroyed: values released after the thread's own storage is gone at exit corrupt the
    // heap.
    static auto *made = new std::map<std::tuple<std::size_t, double, unsigned>, TesselObjectPtr>();
    TesselObjectPtr &sequence = (*made)[{count, overlap, seed}];
    if (!sequence)
        sequence = makeSequence(count, overlap, seed);
    return sequence;
}

template <class F>
void runFunction(benchmark::State &state, const std::vector<std::pair<QString, TesselObjectPtr>> &inputs,
    const std::vector<std::pair<QString, TCValue>> &parameters = {})
{
    const auto context = std::make_shared<TesselBasicFunctionContext>();
    for (auto _ : state) {
        F function;
        function.setContext(context);
        for (const auto &[key, value] : parameters)
            function.setValueForKey(value, key);
        for (const auto &[purpose, object] : inputs)
            function.setInputObject(object, purpose);
        function.perform();
        benchmark::DoNotOptimize(function.output());
        state.PauseTiming();
        function.setOutputObject(nullptr);
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}

void SetsIntersection(benchmark::State &state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    // Same starts, random volumes: about one event in 38 has an equal partner.
    runFunction<Sets_Intersection>(
        state, {{QStringLiteral("a"), sequenceFor(n, 1, 1)}, {QStringLiteral("b"), sequenceFor(n, 1, 2)}});
}
BENCHMARK(SetsIntersection)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void MainVoiceHeavyOverlap(benchmark::State &state)
{
    runFunction<MainVoice>(state, {{QStringLiteral("source"), sequenceFor(std::size_t(state.range(0)), 200, 3)}});
}
BENCHMARK(MainVoiceHeavyOverlap)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void SumOverlapping(benchmark::State &state)
{
    runFunction<Sum>(state, {{QStringLiteral("source"), sequenceFor(std::size_t(state.range(0)), 8, 4)}});
}
BENCHMARK(SumOverlapping)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void ExtractEnvSequenceOverlapping(benchmark::State &state)
{
    runFunction<ExtractEnvSequence>(
        state, {{QStringLiteral("source"), sequenceFor(std::size_t(state.range(0)), 8, 5)}});
}
BENCHMARK(ExtractEnvSequenceOverlapping)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void ApplyValuesFromSeqUnrelated(benchmark::State &state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    runFunction<ApplyValuesFromSeq>(state,
        {{QStringLiteral("target"), sequenceFor(n, 1, 6)}, {QStringLiteral("source"), sequenceFor(n, 8, 7)}},
        {{QStringLiteral("parameter"), QStringLiteral("volume")}});
}
BENCHMARK(ApplyValuesFromSeqUnrelated)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
