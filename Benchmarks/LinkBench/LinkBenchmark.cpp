// The link engine under load. Moving a sequence of 10,000 events whose "audioStart" follows
// "absolute:start" is measured beside writing those 10,000 values with setValueForKey in the same
// document; a cached transfer evaluation beside a bare QJSValue::call of the same function; and a
// chain of 999 links resolved in one notification, with the stack it takes.
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Links/ParameterLinkWriting.h"
#include "TesselApp/Links/TransferExpressionEngine.h"

#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QCoreApplication>
#include <QtQml/QJSEngine>

#include "BenchmarkTiming.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>

namespace {

constexpr int eventCount = 10000;

/// A document with one sequence of 10,000 events, each linking "audioStart" to its absolute start.
struct LinkedSequence
{
    std::unique_ptr<TesselDocument> document = std::make_unique<TesselDocument>();
    TesselObjectPtr sequence = TesselObject::make();

    explicit LinkedSequence(const std::optional<QString> &transfer)
    {
        // The order matters: the sequence joins the model, the events join the sequence, the index
        // is reset, and only then are links set, since they name their source by uuid.
        document->model().objects().push_back(sequence);
        for (int i = 0; i < eventCount; ++i) {
            TesselObjectPtr event = TesselObject::make();
            event->setValueForKey(TCValue(i * 0.1), "start");
            sequence->addSubObject(event, false);
        }
        document->resetObjectIndex();
        // Each event is the source of its own link, and its absolute start includes that of the
        // sequence. With the sequence at 2, the event at 0.3 gets an "audioStart" of 2.3, or 4.6
        // with the transfer x * 2.
        for (const TesselObjectPtr &event : sequence->subObjects())
            ParameterLinkWriting::setParameterLink(*document, *event, QStringLiteral("audioStart"),
                ParameterLink{event->uuid(), QStringLiteral("absolute:start"), transfer, AutomationLinkMode::additive});
    }
};

void BM_MoveLinkedSequence(benchmark::State &state)
{
    const bool withTransfer = state.range(0) != 0;
    LinkedSequence scene(withTransfer ? std::optional<QString>(QStringLiteral("x * 2")) : std::nullopt);
    double best = 1e9;
    double bestWrite = 1e9;
    double start = 0;
    bool followed = false;
    for (auto _ : state) {
        // A new start each round, so that every move is a real change for the links to follow.
        start += 1;
        const double move = timed([&] { scene.sequence->setValueForKey(TCValue(start), "start"); });
        const TesselObjectPtr last = scene.sequence->subObjects().back();
        // Has to be read before the anchor, which overwrites "audioStart". In round one the last
        // event, at 999.9, must show 1000.9, or 2001.8 with the transfer. Each round replaces the
        // flag, so the last round decides.
        followed = std::abs(last->valueForKey(u"audioStart").realValue()
                       - (withTransfer ? 2 : 1) * (start + last->valueForKey(u"start").realValue()))
            < 1e-9;
        // The anchor: the same 10,000 values written one by one, in the same document.
        const double write = timed([&] {
            // The first event gets start + 0.1 while the move without a transfer left it at start,
            // so the writes are changes too and not repeats of the stored value.
            double x = start;
            for (const TesselObjectPtr &event : scene.sequence->subObjects())
                event->setValueForKey(TCValue(x += 0.1), "audioStart");
        });
        best = std::min(best, move);
        bestWrite = std::min(bestWrite, write);
        state.SetIterationTime(move);
    }
    if (!followed)
        state.SkipWithError("the events did not follow the move");
    state.counters["move_ms"] = best * 1000;
    state.counters["setValue_ms"] = bestWrite * 1000;
    state.counters["vs_setValue"] = best / bestWrite;
}
BENCHMARK(BM_MoveLinkedSequence)
    ->ArgName("transfer")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

void BM_CachedTransfer(benchmark::State &state)
{
    TransferExpressionEngine engine;
    const QString expression = QStringLiteral("clip(x, 0, 1)");
    // Evaluates once outside the timer, so that the first-time cost of the expression does not
    // count against the cached calls.
    engine.evaluate(expression, 0.5);
    // The anchor: the same function called bare in an engine of its own.
    QJSEngine bare;
    // The bare engine has no clip of its own, so it is defined as a global before the function
    // that calls it. The parentheses around that function make the script return it as a value.
    bare.evaluate(QStringLiteral("var clip=function(v,lo,hi){return Math.min(Math.max(v,lo),hi);};"));
    QJSValue function = bare.evaluate(QStringLiteral("(function(x) { return (clip(x, 0, 1)); })"));
    // The inputs run from 0 to 1.9999, so the first half passes through clip unchanged and the
    // rest is held at 1.
    constexpr int calls = 20000;
    double best = 1e9;
    double bestBare = 1e9;
    double sink = 0;
    for (auto _ : state) {
        const double evaluated = timed([&] {
            for (int i = 0; i < calls; ++i)
                sink += engine.evaluate(expression, i * 1e-4);
        });
        const double called = timed([&] {
            for (int i = 0; i < calls; ++i)
                sink += function.call({QJSValue(i * 1e-4)}).toNumber();
        });
        best = std::min(best, evaluated);
        bestBare = std::min(bestBare, called);
        state.SetIterationTime(evaluated);
    }
    benchmark::DoNotOptimize(sink);
    state.counters["evaluate_per_s"] = calls / best;
    state.counters["bare_call_per_s"] = calls / bestBare;
    state.counters["vs_bare_call"] = best / bestBare;
}
BENCHMARK(BM_CachedTransfer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

/// Notes the deepest stack address any transfer evaluation runs at.
class StackProbe : public TransferFunctionCache
{
public:
    double evaluate(const QString &, double x) override
    {
        // The address of a local variable shows how deep the stack is at this call. The stack
        // grows downwards on the usual platforms, so the lowest address is the deepest.
        char here = 0;
        lowest = std::min(lowest, reinterpret_cast<std::uintptr_t>(&here));
        // Hands the input on unchanged and ignores the expression, so the value at the head of the
        // chain should arrive intact at its end.
        return x;
    }
    std::uintptr_t lowest = UINTPTR_MAX;
};

void BM_DeepChain(benchmark::State &state)
{
    TesselDocument document;
    TesselObjectPtr object = TesselObject::make();
    document.model().objects().push_back(object);
    document.resetObjectIndex();
    const auto key = [](int i) { return QStringLiteral("k") + QString::number(i); };
    // The head of the chain is written first, then the links in rising order, so each source key
    // is in place before a link refers to it: k1 follows k0, k2 follows k1, up to k999.
    object->setValueForKey(TCValue(0.0), TCKey(key(0)));
    for (int i = 1; i <= 999; ++i)
        ParameterLinkWriting::setParameterLink(document, *object, key(i),
            ParameterLink{object->uuid(), key(i - 1), QStringLiteral("x"), AutomationLinkMode::additive});
    // Installed after the links are set, so evaluations during set-up do not count towards the
    // depth. The local pointer keeps the probe alive for reading its result at the end.
    const auto probe = std::make_shared<StackProbe>();
    TransferFunctionCache::setShared(probe);
    double best = 1e9;
    double value = 0;
    // Marks the stack level of this function, the upper end of the distance measured below.
    char top = 0;
    for (auto _ : state) {
        value += 1;
        const double took = timed([&] { object->setValueForKey(TCValue(value), TCKey(key(0))); });
        best = std::min(best, took);
        state.SetIterationTime(took);
    }
    TransferFunctionCache::setShared(nullptr);
    // An exact comparison works because whole numbers pass along the chain without arithmetic.
    // Checking k999 alone covers all 999 links, as a break anywhere would leave it behind.
    if (object->valueForKey(key(999)).realValue() != value)
        state.SkipWithError("the chain did not reach its end");
    state.counters["chain_ms"] = best * 1000;
    // The distance from this frame to the deepest evaluation. A lowest address 262,144 bytes below
    // top reads as 256 KiB.
    state.counters["stack_KiB"] = double(reinterpret_cast<std::uintptr_t>(&top) - probe->lowest) / 1024;
}
BENCHMARK(BM_DeepChain)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarksWithApplication(argc, argv);
}
