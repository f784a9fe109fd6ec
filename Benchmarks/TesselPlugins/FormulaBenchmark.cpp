// What a formula run costs now that it runs in a process of its own. FormulaRunBench: ApplyFormula's
// whole run ("x + 4" on the volumes of N events: the host started, the request, the answer, the
// values written). Anchor: the same expression evaluated in this process by a fresh engine (made,
// prelude, compiled, called for every event), which is what a run cost before, without its guards.

#include <TesselPlugins/Registration/TesselPlugins.h>

#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselPluginAPI/Functions/TesselFunctionContext.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>

#include <QtCore/QCoreApplication>
#include <QtQml/QJSEngine>

#include <benchmark/benchmark.h>

namespace {

TesselObjectPtr sequence(int count)
{
    TCArray children;
    const TesselObjectPtr made = TesselObject::objectFromXMLDictionary(TCDictionary{{"type", "TesselObject"}});
    made->setValueForKey(double(count), TCKey("duration"));
    for (int i = 0; i < count; ++i) {
        const TesselObjectPtr event = TesselObject::objectFromXMLDictionary(TCDictionary{{"type", "TesselObject"}});
        event->setValueForKey(double(i), TCKey("start"));
        event->setValueForKey(1.0, TCKey("duration"));
        event->setValueForKey(-double(i % 40), TCKey("volume"));
        made->addSubObject(event, true);
    }
    return made;
}

QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "FormulaBench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

void FormulaRunBench(benchmark::State &state)
{
    application();
    TesselPlugins::registerAll();
    const TesselObjectPtr source = sequence(int(state.range(0)));
    for (auto _ : state) {
        const auto context = std::make_shared<TesselBasicFunctionContext>();
        const FunctionPtr function = TesselFunctionRegistry::makeFunctionNamed(QStringLiteral("ApplyFormula"));
        function->setContext(context);
        function->setValueForKey(QStringLiteral("x + 4"), QStringLiteral("expression"));
        function->setInputObject(source, QStringLiteral("source"));
        function->perform();
        if (!context->reportedErrors().isEmpty())
            state.SkipWithError(qPrintable(context->reportedErrors().join('\n')));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void InProcessEngineAnchor(benchmark::State &state)
{
    application();
    const TesselObjectPtr source = sequence(int(state.range(0)));
    for (auto _ : state) {
        QJSEngine engine;
        engine.evaluate(QStringLiteral("var abs=Math.abs,min=Math.min,max=Math.max;"));
        const QJSValue compiled = engine.globalObject().property(QStringLiteral("Function")).call(
            {QStringLiteral("x"), QStringLiteral("t"), QStringLiteral("T"), QStringLiteral("d"),
                QStringLiteral("return (x + 4);")});
        for (const TesselObjectPtr &event : source->subObjects()) {
            const QJSValue value = compiled.call({event->valueForKey(u"volume").realValue(), event->absoluteStart(),
                double(state.range(0)), event->valueForKey(u"duration").realValue()});
            event->setValueForKey(value.toNumber(), TCKey("volume"));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(FormulaRunBench)->Arg(10)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(InProcessEngineAnchor)->Arg(10)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
