// The graph editor with 300 cards and 400 wires. One repaint of the visible canvas beside stroking
// the 400 wire paths alone into an image of the same size; the wire hit test of one click and one
// header-drag step (move, frames gathered, repaint) beside that repaint; the status after one edit
// (draft and isSaved) beside one fresh buildGraph() with its dictionary form, and on an unchanged
// model. Each anchor is measured in the same iterations.
#include "TesselApp/Functions/FolderFunctionGraphLibrary.h"
#include "TesselApp/Functions/FunctionGraphEditor.h"
#include "TesselApp/Functions/GraphWireGeometry.h"
#include "TesselApp/Functions/Views/FunctionGraphCanvas.h"

#include <TesselPlugins/Registration/TesselPlugins.h>

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include "BenchmarkTiming.h"
#include "WidgetBenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

// Members are destroyed in reverse order: the scroll area takes the canvas with it while the
// editor it refers to still lives, then the editor and library go, and the temporary folder goes
// last.
struct Scene
{
    QTemporaryDir folder;
    std::shared_ptr<FolderFunctionGraphLibrary> library;
    std::unique_ptr<FunctionGraphEditor> editor;
    std::unique_ptr<QScrollArea> scroll;
    // Owned by the scroll area once setWidget has run; this is a plain pointer for access and must
    // not be deleted here.
    FunctionGraphCanvas *canvas = nullptr;
    // Kept in the order of creation, so ids[k] is card k, and whether k is odd or even tells which
    // function the card holds.
    QStringList ids;

    Scene()
    {
        // Comes before the cards are added, because addNode is given function names and its result
        // is dereferenced without a test.
        TesselPlugins::registerAll();
        library = std::make_shared<FolderFunctionGraphLibrary>(folder.filePath(QStringLiteral("Graphs")));
        editor = std::make_unique<FunctionGraphEditor>(library);
        for (int k = 0; k < 300; ++k) {
            // Rows run left to right and back, so each wire joins neighbours, as people lay graphs out.
            const int row = k / 20;
            // Card 19 ends row 0 in column 19 and card 20 starts row 1 in the same column,
            // straight below it; card 39 is back in column 0.
            const int column = row % 2 ? 19 - k % 20 : k % 20;
            const QPointF at(120 + 200 * column, 120 + 120 * row);
            ids.append(*editor->addNode(k % 2 ? QStringLiteral("Sets_Intersection") : QStringLiteral("Transpose"), at));
        }
        int wires = 0;
        // Names the first input by the card's kind: odd cards are Sets_Intersection and take a,
        // even cards are Transpose and take source.
        const auto first = [&](int k) { return k % 2 ? QStringLiteral("a") : QStringLiteral("source"); };
        editor->connect(QStringLiteral("Input_1"), ids[0], first(0));
        // The chain gives up to 299 wires, and a refused connection is not counted.
        for (int k = 1; k < 300; ++k)
            wires += editor->connect(ids[k - 1], ids[k], first(k)) ? 1 : 0;
        // Second inputs of odd cards fill the count up to 399. If each connection is accepted,
        // that takes 100 more wires, from k = 3 to k = 201. The wires at Input_1 and Output are
        // outside this count.
        for (int k = 3; k < 300 && wires < 399; k += 2)
            wires += editor->connect(ids[k - 3], ids[k], QStringLiteral("b")) ? 1 : 0;
        editor->connect(ids.back(), QStringLiteral("Output"), QStringLiteral("result"));
        scroll = std::make_unique<QScrollArea>();
        // The canvas keeps its own size instead of being squeezed into the viewport, so the view
        // shows a part of it and can scroll.
        scroll->setWidgetResizable(false);
        scroll->resize(1400, 900);
        canvas = new FunctionGraphCanvas(*editor, scroll.get());
        scroll->setWidget(canvas);
        scroll->show();
        // Handling one round of events can post further ones, such as layout after show, hence
        // several rounds.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
        // touchedBy and wirePaths read the editor's port frames, so these are gathered before a
        // benchmark uses the scene.
        canvas->gatherFramesNow();
        std::printf("cards %lld, wires %lld, canvas %dx%d\n", qlonglong(editor->nodes().size()),
            qlonglong(editor->edges().size()), canvas->width(), canvas->height());
    }

    // The visible part in canvas coordinates: scrolled by (200, 100), a 1380 by 880 viewport gives
    // the rectangle at (200, 100) of that size.
    QRect visible() const
    {
        return QRect(scroll->horizontalScrollBar()->value(), scroll->verticalScrollBar()->value(),
            scroll->viewport()->width(), scroll->viewport()->height());
    }

    /// One repaint of what the viewport shows: background, shadows, cards and the overlay.
    void repaint(QImage &image) const
    {
        // render() puts the top left of the region at the target offset, so the visible part
        // starts at the image's origin however far the canvas is scrolled.
        const QRect shown = visible();
        canvas->render(&image, QPoint(), QRegion(shown));
    }

    /// What a step of dragging `id` leaves to repaint: its card with the shadow, and its wires.
    QRegion touchedBy(const QString &id) const
    {
        // The margins add 3 at each side, 2 above and 4 below: a card at (100, 100) of 180 by 60
        // becomes (97, 98) of 186 by 66. toAlignedRect rounds outwards, so no partly covered pixel
        // is lost.
        QRegion touched(
            editor->portFrames().value(FunctionGraphEditor::nodeKey(id)).toAlignedRect().adjusted(-3, -2, 3, 4));
        for (const FunctionGraphEditor::Edge &edge : editor->edges()) {
            // A wire counts if the card is at either end, since moving the card shifts that end.
            if (edge.from != id && edge.to != id)
                continue;
            const QRectF out = editor->portFrames().value(FunctionGraphEditor::outputKey(edge.from));
            const QRectF in = editor->portFrames().value(FunctionGraphEditor::inputKey(edge.to, edge.toPurpose));
            // The rectangle of the control points encloses the curve and is cheaper to get than
            // its exact bounds; the 4 added on each side leave room for the stroke's width.
            touched += GraphWireGeometry::path(out.center(), in.center())
                           .controlPointRect()
                           .adjusted(-4, -4, 4, 4)
                           .toAlignedRect();
        }
        return touched;
    }

    // Builds the paths ahead of time, from port centre to port centre, so that the wire anchor
    // times stroking and not geometry.
    QList<QPainterPath> wirePaths() const
    {
        QList<QPainterPath> paths;
        for (const FunctionGraphEditor::Edge &edge : editor->edges()) {
            const QRectF out = editor->portFrames().value(FunctionGraphEditor::outputKey(edge.from));
            const QRectF in = editor->portFrames().value(FunctionGraphEditor::inputKey(edge.to, edge.toPurpose));
            paths.append(GraphWireGeometry::path(out.center(), in.center()));
        }
        return paths;
    }
};

// The slot is a function of its own so that main can empty it without building a scene, as a call
// to scene() would do.
std::unique_ptr<Scene> &sceneSlot()
{
    static std::unique_ptr<Scene> made;
    return made;
}

Scene &scene()
{
    // Built on first use, because its widgets need a running application. The benchmarks then
    // share it, so changes one of them makes to the graph are seen by those that run later.
    if (!sceneSlot())
        sceneSlot() = std::make_unique<Scene>();
    return *sceneSlot();
}

QImage viewportImage()
{
    // A QImage made from a size has undefined pixels, so it is filled before anything is blended
    // onto it.
    QImage image(scene().scroll->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

double strokeWires(QImage &image, const QList<QPainterPath> &paths)
{
    // The painter is made and destroyed inside the timer, so its setup and finish count too. The
    // image is not cleared between passes; the strokes blend over earlier ones.
    return cpuTimed([&] {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor(0, 0, 0, 140), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        for (const QPainterPath &path : paths)
            painter.drawPath(path);
    });
}

void BM_CanvasRepaint(benchmark::State &state)
{
    Scene &s = scene();
    QImage image = viewportImage();
    QImage anchor = viewportImage();
    const QList<QPainterPath> paths = s.wirePaths();
    double best = 1e300, bestAnchor = 1e300, bestOverlay = 1e300;
    for (auto _ : state) {
        bestAnchor = std::min(bestAnchor, strokeWires(anchor, paths));
        bestOverlay = std::min(bestOverlay, cpuTimed([&] {
            QPainter painter(&anchor);
            painter.setRenderHint(QPainter::Antialiasing);
            // Moves canvas coordinates to the viewport's origin: scrolled by (200, 100), the
            // canvas point (250, 130) lands on (50, 30).
            painter.translate(-QPointF(s.visible().topLeft()));
            s.canvas->paintOverlay(painter, QRectF(s.visible()));
        }));
        const double seconds = cpuTimed([&] { s.repaint(image); });
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["repaint_ms"] = best * 1e3;
    state.counters["wires_alone_ms"] = bestAnchor * 1e3;
    state.counters["overlay_ms"] = bestOverlay * 1e3;
    state.counters["ratio"] = best / bestAnchor;
}
BENCHMARK(BM_CanvasRepaint)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

void BM_WireHitTest(benchmark::State &state)
{
    Scene &s = scene();
    QImage image = viewportImage();
    // The fixed seed gives the same clicks in each run of one build, so two runs can be compared.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> x(0, 1400), y(0, 900);
    double best = 1e300, bestRepaint = 1e300;
    for (auto _ : state) {
        bestRepaint = std::min(bestRepaint, cpuTimed([&] { s.repaint(image); }));
        // Drawn before the timer starts, so the random numbers are not part of the hit test's
        // time.
        const QPointF click(x(random), y(random));
        const double seconds = cpuTimed([&] { benchmark::DoNotOptimize(s.canvas->wireAt(click)); });
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["hit_us"] = best * 1e6;
    state.counters["repaint_ms"] = bestRepaint * 1e3;
    // Both values are still in seconds here, whatever units the counters use: a 20 microsecond hit
    // beside a 4 ms repaint gives 0.005.
    state.counters["ratio"] = best / bestRepaint;
}
BENCHMARK(BM_WireHitTest)->UseManualTime()->Iterations(40)->Unit(benchmark::kMicrosecond);

void BM_HeaderDragStep(benchmark::State &state)
{
    Scene &s = scene();
    QImage image = viewportImage();
    // A card in view: the drag moves what the viewport shows.
    const QString dragged = s.ids[43];
    // Card 43 was laid out in row 2, column 3, at (720, 360). The steps go back and forth by (3,
    // 2), so after the 40 iterations it stands where it began.
    QPointF position = s.editor->node(dragged)->position;
    double sign = 1, worst = 0, best = 1e300;
    double move = 1e300, gather = 1e300, marked = 1e300;
    for (auto _ : state) {
        position += QPointF(3 * sign, 2 * sign);
        sign = -sign;
        double parts[3] = {};
        // Must be read before the move, since afterwards the frames tell where the card is and no
        // longer where it was.
        const QRegion before = s.touchedBy(dragged);
        // The whole step is timed around the two inner timers; the repaint has no counter of its
        // own but is part of this sum.
        const double seconds = cpuTimed([&] {
            parts[0] = cpuTimed([&] { s.editor->moveNode(dragged, position); });
            parts[1] = cpuTimed([&] { s.canvas->gatherFramesNow(); });
            s.repaint(image);
        });
        // A window repaints only what the step touched, before and after.
        const QRegion touched = (before + s.touchedBy(dragged)) & QRegion(s.visible());
        // The offset keeps the pixels in place: with the view scrolled to (200, 100) and the
        // touched area starting at (500, 300), it is drawn at (300, 200). This pass is outside the
        // step's time.
        marked = std::min(marked, cpuTimed([&] {
            s.canvas->render(&image, touched.boundingRect().topLeft() - s.visible().topLeft(), touched);
        }));
        best = std::min(best, seconds);
        worst = std::max(worst, seconds);
        move = std::min(move, parts[0]);
        gather = std::min(gather, parts[1]);
        state.SetIterationTime(seconds);
    }
    state.counters["step_best_ms"] = best * 1e3;
    state.counters["step_worst_ms"] = worst * 1e3;
    state.counters["move_ms"] = move * 1e3;
    state.counters["gather_ms"] = gather * 1e3;
    state.counters["touched_repaint_ms"] = marked * 1e3;
}
BENCHMARK(BM_HeaderDragStep)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

/// Argument 0: the edit is a move; 1: a parameter value; 2: no edit at all.
void BM_StatusAfterEdit(benchmark::State &state)
{
    Scene &s = scene();
    // An even index, so the card is a Transpose and has the transposeFactor that argument 1 sets.
    const QString edited = s.ids[40];
    double step = 0;
    double best = 1e300, bestAnchor = 1e300;
    for (auto _ : state) {
        // The anchor: a fresh graph and its dictionary form (a name change makes the build stale).
        bestAnchor = std::min(bestAnchor, cpuTimed([&] {
            // The name holds the step number and so differs in each iteration; with an unchanged
            // name the anchor could find nothing to build.
            s.editor->setGraphName(QStringLiteral("Graph %1").arg(step));
            benchmark::DoNotOptimize(s.editor->buildGraph()->xmlDictionary());
        }));
        (void)s.editor->draft();
        (void)s.editor->isSaved();
        // The two untimed calls above take in the new name first, so the timed part below meets
        // nothing but this iteration's edit. Raising step makes that edit differ each time: x goes
        // 501, 502, and the parameter 2, 3.
        step += 1;
        if (state.range(0) == 0)
            s.editor->moveNode(edited, QPointF(500 + step, 300));
        else if (state.range(0) == 1)
            s.editor->setParameter(edited, QStringLiteral("transposeFactor"), TCValue(1 + step));
        const double seconds = cpuTimed([&] {
            benchmark::DoNotOptimize(s.editor->draft());
            benchmark::DoNotOptimize(s.editor->isSaved());
        });
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["status_us"] = best * 1e6;
    state.counters["build_us"] = bestAnchor * 1e6;
    state.counters["ratio"] = best / bestAnchor;
}
BENCHMARK(BM_StatusAfterEdit)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Iterations(30)->Unit(benchmark::kMicrosecond);

} // namespace

// If a filter ran no benchmark that needs the scene, the slot is still empty and the reset does
// nothing.
int main(int argc, char **argv)
{
    // The widgets go before the application does.
    return runWidgetBenchmarks(argc, argv, [] { sceneSlot().reset(); });
}
