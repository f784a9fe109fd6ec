// The notation preview's costs against their anchors in the same run: a scroll step over a 20-page
// score against blitting its cached page images alone; the main thread's part of a regeneration of
// a 10,000-event sequence (copy, bind, start) against one copy of that sequence; and ExportLilyPond
// of it, which runs on a worker.
#include "TesselApp/Notation/LilyPondPreviewEngine.h"
#include "TesselApp/Notation/Views/LilyPondPDFView.h"
#include "TesselApp/Shell/LilyPondToolchain.h"

#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselPluginAPI/Functions/TesselFunctionContext.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>
#include <TesselPlugins/Registration/TesselPlugins.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QScrollBar>

#include <benchmark/benchmark.h>

namespace {

// At 0.25 per note the sequence is 2,500 long.
constexpr int eventCount = 10000;

// Built once and handed out by pointer, so callers share a single sequence; a change made by one
// would show up in the others' timings.
TesselObjectPtr tenThousand()
{
    static const TesselObjectPtr sequence = [] {
        const TesselObjectPtr made = TesselObject::objectFromXMLDictionary(TCDictionary{{"type", "TesselObject"}});
        made->setValueForKey(TCValue(QStringLiteral("Long")), TCKey(u"name"));
        for (int i = 0; i < eventCount; ++i) {
            const TesselObjectPtr note = TesselObject::objectFromXMLDictionary(TCDictionary{{"type", "TesselObject"}});
            // Each note starts where the one before ends: note 3 runs from 0.75 to 1.0, with no
            // gaps or overlaps.
            note->setValueForKey(TCValue(0.25 * i), TCKey(u"start"));
            note->setValueForKey(TCValue(0.25), TCKey(u"duration"));
            // Twelve even steps that repeat: 220 for i = 0, 330 for i = 6, about 421.7 for i = 11,
            // then 220 again.
            note->setValueForKey(TCValue(220.0 * (1 + (i % 12) / 12.0)), TCKey(u"frequency"));
            note->setValueForKey(TCValue(-20.0), TCKey(u"volume"));
            made->addSubObject(note, false);
        }
        // Runs once after the last note; doing it per note would repeat the work 10,000 times.
        made->update();
        return made;
    }();
    return sequence;
}

struct Score
{
    // Shows the view, loads the score and waits for it, so that the scroll benchmarks meet
    // finished page images and not the rendering itself.
    Score()
    {
        view.resize(480, 640);
        view.show();
        view.setPDF(QStringLiteral(TESSEL_NOTATION_FIXTURES "/twenty-pages.pdf"), 1);
        QElapsedTimer clock;
        clock.start();
        // Events have to be pumped while waiting, or work that reports back to this thread could
        // not arrive. After 30 seconds the wait ends, rendered or not.
        while (!view.isRendered() && clock.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Taken from the viewport after show, so the blit and the scroll step paint the same
        // number of pixels.
        image = QImage(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    }
    LilyPondPDFView view;
    QImage image;
};

Score &score()
{
    // A local static is made on the first call, which comes when a benchmark runs and not at
    // program start.
    static Score s;
    return s;
}

void BlitCachedPageImagesAlone(benchmark::State &state)
{
    Score &s = score();
    QScrollBar *bar = s.view.verticalScrollBar();
    int step = 0;
    for (auto _ : state) {
        // Offsets go 0, 40, 80 and wrap at the bar's maximum: with 1,000, step 25 is back at 0.
        // The max with 1 avoids a modulo by zero when there is nothing to scroll.
        const int y = (step++ * 40) % std::max(1, bar->maximum());
        QPainter painter(&s.image);
        painter.fillRect(s.image.rect(), Qt::gray);
        for (qsizetype i = 0; i < s.view.pages().size(); ++i) {
            // Page rectangles are in score coordinates, so they are shifted up by the offset;
            // pages that miss the image are skipped below.
            const QRectF rect = s.view.pageRect(i).translated(0, -y);
            if (rect.intersects(QRectF(s.image.rect())))
                painter.drawImage(rect, s.view.pages()[i].image);
        }
        benchmark::DoNotOptimize(s.image.constBits());
    }
}

void ScrollStepRepaintsTheScore(benchmark::State &state)
{
    Score &s = score();
    QScrollBar *bar = s.view.verticalScrollBar();
    int step = 0;
    for (auto _ : state) {
        // Uses the same row of offsets as the blit benchmark, so both show the same pages at the
        // same step.
        bar->setValue((step++ * 40) % std::max(1, bar->maximum()));
        s.view.viewport()->render(&s.image);
        benchmark::DoNotOptimize(s.image.constBits());
    }
}

void CopyOfTheSequence(benchmark::State &state)
{
    const TesselObjectPtr sequence = tenThousand();
    // The copy is dropped in the same pass, so freeing it is part of the time.
    for (auto _ : state)
        benchmark::DoNotOptimize(sequence->copy());
}

void MainThreadPartOfARegeneration(benchmark::State &state)
{
    TesselPlugins::registerAll();
    QTemporaryDir bin;
    // A script that exits at once with success takes the place of the real program, so the run
    // does not depend on an installed one.
    const QString fake = QDir(bin.path()).filePath(QStringLiteral("lilypond"));
    QFile file(fake);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\nexit 0\n");
    file.close();
    // Without the execute permission the script could not be started as a program.
    file.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    LilyPondToolchain::setSearchPlacesForTesting(
        LilyPondToolchain::SearchPlaces{{fake}, {}, QStringLiteral("/bin/false")});
    // Comes after the new search places are set, so that the refresh works with them.
    LilyPondToolchain::refresh();
    LilyPondPreviewEngine engine;
    const TesselObjectPtr sequence = tenThousand();
    double longest = 0;
    for (auto _ : state) {
        // Manual time: what the engine spent on the main thread (copy slices, bind, start, apply,
        // clean-up), not the worker's export or lilypond, which run meanwhile.
        const qint64 number = engine.regenerateNow(sequence, nullptr);
        // Set by the signal for this regeneration's number; one that ends with another number does
        // not stop the wait.
        bool ended = false;
        const auto connection = QObject::connect(
            &engine, &LilyPondPreviewEngine::regenerationEnded, [&](qint64 n) { ended = ended || n == number; });
        QElapsedTimer clock;
        clock.start();
        while (!ended && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The lambda refers to locals of this iteration, so it is disconnected before they go out
        // of scope, while the engine lives on.
        QObject::disconnect(connection);
        const LilyPondPreviewEngine::MainThreadCost cost = engine.lastMainThreadCost();
        // The longest single turn over all iterations, since one long turn is what holds up the
        // window, even when the total is small.
        longest = std::max(longest, cost.longestTurnMilliseconds);
        // SetIterationTime takes seconds: a cost of 12 ms is passed as 0.012.
        state.SetIterationTime(cost.totalMilliseconds / 1000);
    }
    state.counters["longestTurnMs"] = longest;
    // The search places outlast this function, so the override is taken back before the temporary
    // folder is removed.
    LilyPondToolchain::setSearchPlacesForTesting(std::nullopt);
}

void ExportLilyPondOnItsWorker(benchmark::State &state)
{
    TesselPlugins::registerAll();
    QTemporaryDir folder;
    // One copy, made before the loop, serves as input to the iterations, so copying is not in the
    // measured time.
    const TesselObjectPtr copy = tenThousand()->copy();
    for (auto _ : state) {
        // Function and context are new in each pass, so no state or reported error carries over.
        // The context and the input are set before perform() runs.
        const FunctionPtr function = TesselFunctionRegistry::makeFunctionNamed(QStringLiteral("ExportLilyPond"));
        auto context = std::make_shared<TesselBasicFunctionContext>();
        context->setStubOutputFileURL(QDir(folder.path()).filePath(QStringLiteral("out.ly")));
        function->setContext(context);
        function->setInputObject(copy, QStringLiteral("source"));
        function->perform();
        benchmark::DoNotOptimize(context->reportedErrors());
    }
}

BENCHMARK(BlitCachedPageImagesAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(ScrollStepRepaintsTheScore)->Unit(benchmark::kMillisecond);
BENCHMARK(CopyOfTheSequence)->Unit(benchmark::kMillisecond);
BENCHMARK(MainThreadPartOfARegeneration)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(ExportLilyPondOnItsWorker)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
