// The strip widgets' costs against their anchors, in the same run: new inputs for 16 strips of 12
// layers with one row changed against comparing those rows alone; a ruler repaint over 3,840 points
// against painting its precomputed ticks into the same image; 10,000 submits to a frame coalescer
// in one turn against calling the merge alone.
#include "Strips/StripView.h"
#include "Timeline/FrameCoalescer.h"
#include "Timeline/TimeRulerView.h"
#include "Values/TimeRuler.h"

#include "WidgetBenchmarkMain.h"
#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// 16 strips of 12 layers make 192 rows, which is also the number of turns the edits below need to
// visit each row once.
constexpr int stripCount = 16;
constexpr int layerCount = 12;
constexpr double rulerWidth = 3840;
constexpr double rulerHeight = 22;

// Two calls with the same number give equal inputs with separately built row lists.
StripViewInputs stripInputs(int strip)
{
    StripViewInputs inputs;
    inputs.title = QStringLiteral("Strip %1").arg(strip);
    inputs.stripID = QStringLiteral("S%1").arg(strip);
    inputs.containerTypes = {QStringLiteral("Volume"), QStringLiteral("Pitch")};
    for (int layer = 0; layer < layerCount; ++layer)
        inputs.rows.append(
            LayerRow{QStringLiteral("S%1L%2").arg(strip).arg(layer), QStringLiteral("Layer %1").arg(layer),
                QStringLiteral("Volume"), false, false, 100, true, 0.5, QStringLiteral("dB")});
    return inputs;
}

struct Strips
{
    Strips()
    {
        // The window is the parent of the views and deletes them, so the raw pointers are valid
        // only as long as it lives. It is never shown.
        window = std::make_unique<QWidget>();
        for (int i = 0; i < stripCount; ++i) {
            inputs.push_back(stripInputs(i));
            mirror.push_back(stripInputs(i));
            auto *view = new StripView(window.get());
            view->setInputs(inputs.back(), {});
            views.push_back(view);
        }
    }
    std::unique_ptr<QWidget> window;
    // Two equal sets built apart, handed in by turns: like the pane's inputs, made anew from the
    // document, they share no lists with what a strip holds, so every row is compared.
    std::vector<StripViewInputs> inputs;
    std::vector<StripViewInputs> mirror;
    std::vector<StripView *> views;
};

// Each turn edits one row and then hands all 16 strips their inputs, so the strips have to find
// the change themselves. The edit is part of the time. The cells made are summed before and after
// the loop, and any difference makes the benchmark fail.
void SetInputsOneRowChanged(benchmark::State &state)
{
    Strips strips;
    int made = 0;
    for (StripView *view : strips.views)
        made += view->cellsMade();
    int turn = 0;
    for (auto _ : state) {
        // The edit goes into both sets to keep them equal. Were it made only in the set handed in,
        // the next turn would bring the other set's old value back as a second change.
        for (std::vector<StripViewInputs> *set : {&strips.inputs, &strips.mirror}) {
            // Moves through the strips first, then the layers: turn 17 edits layer 1 of strip 1,
            // and turn 192 is back at layer 0 of strip 0.
            LayerRow &row = (*set)[turn % stripCount].rows[(turn / stripCount) % layerCount];
            // The value flips after each full round of 192 turns, so a row never gets the name it
            // already has: turns 0 to 191 write "Layer", 192 to 383 "Renamed", and 384 onwards
            // "Layer" again.
            if (state.range(0) == 0)
                row.name = (turn / (stripCount * layerCount)) % 2 ? QStringLiteral("Renamed") : QStringLiteral("Layer");
            else
                row.hidden = (turn / (stripCount * layerCount)) % 2 == 0;
        }
        const std::vector<StripViewInputs> &handed = turn % 2 ? strips.mirror : strips.inputs;
        for (int i = 0; i < stripCount; ++i)
            strips.views[i]->setInputs(handed[i], {});
        ++turn;
    }
    int after = 0;
    for (StripView *view : strips.views)
        after += view->cellsMade();
    if (after != made)
        state.SkipWithError("a cell was rebuilt");
    state.counters["cellsRebuilt"] = after - made;
}
// Argument 0: a layer renamed; 1: a layer hidden or shown (its type row changes width).
BENCHMARK(SetInputsOneRowChanged)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Uses the same edit pattern as the renaming case, but with plain row comparisons and no widgets.
void CompareRowsAnchor(benchmark::State &state)
{
    std::vector<StripViewInputs> shown;
    std::vector<StripViewInputs> next;
    for (int i = 0; i < stripCount; ++i) {
        shown.push_back(stripInputs(i));
        next.push_back(stripInputs(i));
    }
    int turn = 0;
    for (auto _ : state) {
        LayerRow &row = next[turn % stripCount].rows[(turn / stripCount) % layerCount];
        row.name = (turn / (stripCount * layerCount)) % 2 ? QStringLiteral("Renamed") : QStringLiteral("Layer");
        int equal = 0;
        for (int i = 0; i < stripCount; ++i)
            for (int l = 0; l < layerCount; ++l)
                equal += shown[i].rows[l] == next[i].rows[l];
        // The sum is used for nothing else; handing it over keeps the compiler from dropping the
        // comparisons.
        benchmark::DoNotOptimize(equal);
        ++turn;
    }
}
BENCHMARK(CompareRowsAnchor)->Unit(benchmark::kMicrosecond);

ContainerGeometry rulerGeometry(double pixelsPerSecond)
{
    ContainerGeometry geometry;
    geometry.pixelsPerSecond = pixelsPerSecond;
    geometry.scrollSeconds = 12.3;
    geometry.size = QSizeF(rulerWidth, rulerHeight);
    return geometry;
}

// Hands over only the geometry, so working out the ticks falls inside the time, unlike in the
// anchor. The ticks for the counter are computed after the loop.
void RulerRepaint(benchmark::State &state)
{
    const ContainerGeometry geometry = rulerGeometry(double(state.range(0)));
    QImage image(int(rulerWidth), int(rulerHeight), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        TimeRulerView::paint(painter, geometry, rulerWidth, rulerHeight, std::nullopt, Qt::white);
    }
    state.counters["ticks"] = double(rulerTicks(geometry, rulerHeight).size());
}
BENCHMARK(RulerRepaint)->Arg(1)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

void PrecomputedTicksAnchor(benchmark::State &state)
{
    const ContainerGeometry geometry = rulerGeometry(double(state.range(0)));
    const QFont font = TimeRulerView::labelFont();
    const QFontMetricsF metrics(font);
    // Computed once before the loop, with label widths measured in the ruler's own label font.
    const QList<RulerTick> ticks = rulerTicks(
        geometry, rulerHeight, [&metrics](const QString &text) { return metrics.horizontalAdvance(text); });
    QImage image(int(rulerWidth), int(rulerHeight), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(QPen(Qt::white, 1));
        for (const RulerTick &tick : ticks) {
            // Ticks grow upwards from the bottom edge, as y runs downwards in the image.
            painter.drawLine(QPointF(tick.x, rulerHeight), QPointF(tick.x, rulerHeight - tick.tickLength));
            painter.drawText(QPointF(tick.labelCentreX, metrics.ascent()), tick.text);
        }
        // Half a pixel above the edge, at 21.5, the one-pixel pen is centred on the last pixel
        // row; at 22 half of it would fall outside the image.
        painter.drawLine(QPointF(0, rulerHeight - 0.5), QPointF(rulerWidth, rulerHeight - 0.5));
    }
}
BENCHMARK(PrecomputedTicksAnchor)->Arg(1)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The 10,000 submits of a turn run without returning to the event loop, so they can be merged into
// one pending value. The combine function gets an empty optional when nothing is pending and then
// starts from 0.
void CoalescerTenThousandSubmits(benchmark::State &state)
{
    const FrameCoalescer<double>::Combine sum
        = [](const std::optional<double> &pending, const double &next) { return pending.value_or(0) + next; };
    int flushes = 0;
    for (auto _ : state) {
        auto coalescer = FrameCoalescer<double>::make(sum);
        for (int i = 0; i < 10000; ++i)
            coalescer->submit(1, [&flushes](double) { ++flushes; });
        // Lets the event loop run the pending flush before the coalescer goes out of scope at the
        // end of the turn.
        QCoreApplication::processEvents();
    }
    // With one flush per turn the two counts match; more or fewer flushes fail the benchmark.
    if (flushes != int(state.iterations()))
        state.SkipWithError("not one flush per turn");
    state.counters["flushesPerTurn"] = double(flushes) / double(state.iterations());
}
BENCHMARK(CoalescerTenThousandSubmits)->Unit(benchmark::kMicrosecond);

// Does the same 10,000 additions in a bare loop, each turn starting from an empty value and ending
// at 10000. What the coalescer costs beyond this is its own bookkeeping and the flush.
void MergeAloneAnchor(benchmark::State &state)
{
    const FrameCoalescer<double>::Combine sum
        = [](const std::optional<double> &pending, const double &next) { return pending.value_or(0) + next; };
    for (auto _ : state) {
        std::optional<double> pending;
        for (int i = 0; i < 10000; ++i)
            pending = sum(pending, 1);
        benchmark::DoNotOptimize(pending);
    }
}
BENCHMARK(MergeAloneAnchor)->Unit(benchmark::kMicrosecond);

} // namespace

// The benchmarks here create widgets, so the program has its own main in place of the library's.
int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv);
}
