// Custom scripts where they cost: a run's fresh engine with its globals and prelude beside a bare
// engine evaluating nothing; a script doubling 10,000 frequencies beside the same change made
// natively on the same copies; and the library's refresh after one save among 500 scripts beside
// reading all 500 files.
#include "TesselApp/Functions/CustomScriptFunction.h"
#include "TesselApp/Functions/CustomScriptLibrary.h"

#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCFiles.h>
#include <TesselPluginAPI/Functions/TesselFunctionContext.h>

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtQml/QJSEngine>

#include <benchmark/benchmark.h>

namespace {

// Sets script runs and library refreshes against anchors that do the bare minimum of the same
// work. The script benchmarks go through perform(), which builds a new function, console and
// context for each run, so nothing made there carries over to the next iteration. Where an input
// or a file must change between iterations, the change is made with the clock paused. The two
// library benchmarks share a fixture that fills a temporary folder through the library's own save.
constexpr int eventCount = 10000;
constexpr int scriptCount = 500;

// Child i starts at i / 10, so child 25 starts at 2.5, and each child has the frequency 440. A
// count of zero gives a root without children.
TesselObjectPtr sequenceOf(int children)
{
    TesselObjectPtr root = TesselObject::make();
    for (int i = 0; i < children; ++i) {
        TesselObjectPtr event = TesselObject::make();
        event->setValueForKey(TCValue(double(i) / 10), TCKey("start"));
        event->setValueForKey(TCValue(440.0), TCKey("frequency"));
        root->addSubObject(event, false);
    }
    return root;
}

// The context and the input are set before the run, and the output is read after it so that the
// compiler can't drop the result.
void perform(const QString &source, const TesselObjectPtr &input)
{
    CustomScript script;
    script.name = QStringLiteral("bench");
    script.source = source;
    CustomScriptFunction function(script, std::make_shared<CustomScriptConsole>());
    auto context = std::make_shared<TesselBasicFunctionContext>();
    function.setContext(context);
    function.setInputObject(input, QStringLiteral("source"));
    function.perform();
    benchmark::DoNotOptimize(function.output());
}

void BM_ScriptRunEngineGlobalsAndPrelude(benchmark::State &state)
{
    // No children and an empty function body leave almost nothing but the setup of a run to
    // measure.
    const TesselObjectPtr input = sequenceOf(0);
    for (auto _ : state)
        perform(QStringLiteral("function run(input) {}"), input);
}
BENCHMARK(BM_ScriptRunEngineGlobalsAndPrelude)->Unit(benchmark::kMillisecond);

void BM_ScriptRunAnchorBareEngine(benchmark::State &state)
{
    for (auto _ : state) {
        // The engine is made and destroyed inside the iteration, so both its construction and its
        // teardown count.
        QJSEngine engine;
        benchmark::DoNotOptimize(engine.evaluate(QString()));
    }
}
BENCHMARK(BM_ScriptRunAnchorBareEngine)->Unit(benchmark::kMillisecond);

void BM_ScriptDoublesTenThousandFrequencies(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const TesselObjectPtr input = sequenceOf(eventCount);
        state.ResumeTiming();
        perform(QStringLiteral("function run(input) { for (const e of input.children) e.frequency *= 2; }"), input);
    }
}
BENCHMARK(BM_ScriptDoublesTenThousandFrequencies)->Unit(benchmark::kMillisecond);

void BM_ScriptDoublesAnchorNative(benchmark::State &state)
{
    for (auto _ : state) {
        // The loop below writes into the input itself. If one sequence were reused, its
        // frequencies would go 440, 880, 1760 and on towards infinity, so each iteration gets a
        // new one, built off the clock.
        state.PauseTiming();
        const TesselObjectPtr input = sequenceOf(eventCount);
        state.ResumeTiming();
        for (const TesselObjectPtr &event : input->subObjects())
            event->setValueForKey(TCValue(event->valueForKey(u"frequency").realValue() * 2), TCKey("frequency"));
        benchmark::DoNotOptimize(input);
    }
}
BENCHMARK(BM_ScriptDoublesAnchorNative)->Unit(benchmark::kMillisecond);

struct Library
{
    // One script value is saved again and again with a new name and identifier, giving S0 to S499
    // with the same source. The benchmarks find their file by that identifier.
    Library()
    {
        library = std::make_unique<CustomScriptLibrary>(folder.filePath(QStringLiteral("CustomFunctions")));
        CustomScript script;
        script.source = QStringLiteral("function run(input) { for (const e of input.children) e.volume = 1; }");
        for (int i = 0; i < scriptCount; ++i) {
            script.name = QStringLiteral("Script %1").arg(i);
            library->save(script, QStringLiteral("S%1").arg(i));
        }
    }
    // Declared before the library, so it is destroyed after it: the folder is still there while
    // the library is taken down.
    QTemporaryDir folder;
    std::unique_ptr<CustomScriptLibrary> library;
};

void BM_LibraryRefreshAfterOneSave(benchmark::State &state)
{
    Library fixture;
    // The result is dereferenced unchecked, which relies on the fixture having saved S7;
    // scriptCount must therefore stay above 7.
    CustomScript script = *fixture.library->load(QStringLiteral("S7"));
    for (auto _ : state) {
        state.PauseTiming();
        // One more space each time makes the file differ in content and length from what the last
        // refresh saw, while the script still means the same.
        script.source += u' ';
        // The file is written directly and not through save(), so the refresh has to discover the
        // change by itself. The source goes into the XML unescaped, which works because this
        // script holds no angle bracket or ampersand.
        TCWriteFileAtomically(*fixture.library->fileOf(QStringLiteral("S7")),
            QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>name</key><string>S</string>"
                       "<key>source</key><string>")
                + script.source.toUtf8() + "</string></dict></plist>");
        state.ResumeTiming();
        fixture.library->refresh();
    }
}
BENCHMARK(BM_LibraryRefreshAfterOneSave)->Unit(benchmark::kMillisecond);

void BM_LibraryAnchorReadAllFiles(benchmark::State &state)
{
    Library fixture;
    const QString folder = *fixture.library->directoryURL();
    // The folder is listed again in each iteration, so the anchor pays for the directory scan as
    // well as for the reads.
    for (auto _ : state)
        for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files)) {
            QByteArray bytes;
            TCReadRegularFile(info.absoluteFilePath(), qint64(16) << 20, &bytes);
            benchmark::DoNotOptimize(bytes);
        }
}
BENCHMARK(BM_LibraryAnchorReadAllFiles)->Unit(benchmark::kMillisecond);

} // namespace
