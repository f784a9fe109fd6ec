// The connection graph on fixture graphs of 50, 200 and 500 nodes with 1.5 links per node: the layout
// against the python3 reference laying out the same 50-node graph in the same run; a scene build plus a
// repaint of the view's canvas against the scene build alone; and the longest stall of the main thread,
// measured by a 2 ms timer, while the view's 500-node layout runs off it.
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Pool/Views/PoolConnectionGraphView.h"

#include <PoolGraph/PoolGraphScene.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryFile>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollArea>

#include "BenchmarkTiming.h"
#include "PythonAnchor.h"

#include "WidgetBenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using EdgeKind = PoolGraphEdge::Kind;

/// `count` objects; each links to one other, every second to a further one, every tenth holds a child.
PoolConnectionGraph fixture(int count)
{
    static constexpr EdgeKind kinds[]
        = {EdgeKind::audioFileLink, EdgeKind::parameterLink, EdgeKind::aliasLink, EdgeKind::videoFileLink};
    PoolConnectionGraph graph;
    auto name = [](int i) { return QStringLiteral("Object-%1").arg(i, 3, 10, QLatin1Char('0')); };
    for (int i = 0; i < count; ++i)
        graph.nodes.append(
            PoolGraphNode{name(i), QStringLiteral("Object %1").arg(i), static_cast<PoolGraphNode::Kind>(i % 13)});
    for (int i = 0; i < count; ++i) {
        const int j = (i * 7 + 3) % count;
        const bool contains = i % 10 == 0 && i + 1 < count;
        graph.edges.append(PoolGraphEdge{name(i), contains ? name(i + 1) : name(j),
            contains ? EdgeKind::containment : kinds[i % 4], i % 6 == 1 ? QStringLiteral("pan") : QString(), {}});
        if (i % 2 == 0)
            graph.edges.append(PoolGraphEdge{name(i), name((i * 13 + 1) % count), kinds[(i / 2) % 4], {}, {}});
    }
    return graph;
}

/// The reference's input: the graph and the application's settings.
QByteArray referenceRequest(const PoolConnectionGraph &graph)
{
    const PoolGraphLayout::Config c = PoolGraphLayout::Config::application();
    QJsonArray nodes;
    for (const PoolGraphNode &node : graph.nodes)
        nodes.append(QJsonObject{{"id", node.id}, {"label", node.label}});
    QJsonArray edges;
    for (const PoolGraphEdge &edge : graph.edges)
        edges.append(
            QJsonObject{{"from", edge.from}, {"to", edge.to}, {"kind", edge.kindName()}, {"label", edge.label}});
    const QJsonObject config{{"iterations", static_cast<qint64>(c.iterations)}, {"idealEdgeLength", c.idealEdgeLength},
        {"containmentIdealEdgeLength", c.containmentIdealEdgeLength}, {"repulsion", c.repulsion},
        {"attraction", c.attraction}, {"centeringStrength", c.centeringStrength},
        {"canvasSize", QJsonArray{c.canvasSize.width(), c.canvasSize.height()}}, {"seed", static_cast<qint64>(c.seed)},
        {"containmentDirection", QJsonArray{c.containmentDirection.x(), c.containmentDirection.y()}},
        {"containmentDirectionStrength", c.containmentDirectionStrength}};
    return QJsonDocument(QJsonObject{{"graph", QJsonObject{{"nodes", nodes}, {"edges", edges}}}, {"config", config}})
        .toJson(QJsonDocument::Compact);
}

/// The reference's best of two layouts of the graph, in seconds.
double referenceLayoutSeconds(const PoolConnectionGraph &graph)
{
    QTemporaryFile input;
    if (!input.open())
        return 0;
    input.write(referenceRequest(graph));
    input.flush();
    const QString script = QStringLiteral(R"(
import runpy, sys
path, data = sys.argv[1], sys.argv[2]
sys.argv = [path, '--time', '2']
sys.stdin = open(data)
runpy.run_path(path, run_name='__main__')
)");
    const std::map<std::string, double> timings
        = pythonTimings(script, {QStringLiteral(TESSEL_POOL_GRAPH_REFERENCE), input.fileName()});
    const auto found = timings.find("layout");
    return found == timings.end() ? 0 : found->second;
}

void Layout(benchmark::State &state)
{
    const PoolConnectionGraph graph = fixture(static_cast<int>(state.range(0)));
    double best = 1e300;
    for (auto _ : state) {
        const double seconds = cpuTimed([&] {
            benchmark::DoNotOptimize(PoolGraphLayout::positions(graph, PoolGraphLayout::Config::application()));
        });
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    state.counters["layout_ms"] = best * 1000;
    if (state.range(0) == 50) {
        const double python = referenceLayoutSeconds(graph);
        state.counters["python_ms"] = python * 1000;
        state.counters["speedup_vs_python"] = python / best;
    }
}
BENCHMARK(Layout)->Arg(50)->Arg(200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

/// A connections view of its own graph, laid out and drawn offscreen.
struct ShownView
{
    TesselDocument document;
    PoolConnectionGraph graph;
    PoolConnectionGraphView view{document};

    explicit ShownView(PoolConnectionGraph shown)
        : graph(std::move(shown))
    {
        view.readGraph = [this] { return graph; };
        view.resize(900, 640);
        view.show();
    }
};

void SceneAndRepaint(benchmark::State &state)
{
    ShownView shown(fixture(static_cast<int>(state.range(0))));
    shown.view.refresh();
    QElapsedTimer waiting;
    waiting.start();
    while (!shown.view.layoutCache().holds(shown.graph) && waiting.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QWidget *canvas = shown.view.canvas();
    // What the window repaints: the part of the canvas its scroll area shows.
    const QSize viewport = shown.view.scrollArea()->viewport()->size();
    QImage image(viewport, QImage::Format_ARGB32_Premultiplied);
    QImage whole(canvas->size(), QImage::Format_ARGB32_Premultiplied);
    const PoolGraphLayout::Positions positions = shown.view.scene().positions;
    double bestScene = 1e300;
    double bestRepaint = 1e300;
    double bestWhole = 1e300;
    for (auto _ : state) {
        bestScene
            = std::min(bestScene, cpuTimed([&] { benchmark::DoNotOptimize(PoolGraphScene(shown.graph, positions)); }));
        // The canvas builds its scene from the cached positions and paints it.
        const double repaint = cpuTimed([&] { canvas->render(&image, QPoint(), QRegion(QRect(QPoint(), viewport))); });
        state.SetIterationTime(repaint);
        bestRepaint = std::min(bestRepaint, repaint);
        bestWhole = std::min(bestWhole, cpuTimed([&] { canvas->render(&whole); }));
    }
    state.counters["scene_ms"] = bestScene * 1000;
    state.counters["scene_and_repaint_ms"] = bestRepaint * 1000;
    state.counters["vs_scene"] = bestRepaint / bestScene;
    state.counters["whole_canvas_ms"] = bestWhole * 1000;
    state.counters["canvas_px"] = canvas->width() * canvas->height();
}
BENCHMARK(SceneAndRepaint)->Arg(200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void MainThreadStall(benchmark::State &state)
{
    for (auto _ : state) {
        ShownView shown(PoolConnectionGraph{});
        QCoreApplication::processEvents();
        shown.graph = fixture(static_cast<int>(state.range(0)));
        double longest = 0;
        QElapsedTimer clock;
        QTimer probe;
        probe.setInterval(2);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            longest = std::max(longest, clock.nsecsElapsed() * 1e-9);
            clock.restart();
        });
        bool arrived = false;
        QObject::connect(
            &shown.view.layoutCache(), &PoolGraphAutoLayoutCache::positionsChanged, [&] { arrived = true; });
        QElapsedTimer running;
        running.start();
        clock.start();
        probe.start();
        // The edit that brings the large graph: the view asks for its layout and keeps drawing.
        shown.view.refresh();
        while (!arrived && running.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        probe.stop();
        state.SetIterationTime(running.nsecsElapsed() * 1e-9);
        state.counters["layout_wall_ms"] = running.nsecsElapsed() * 1e-6;
        state.counters["longest_stall_ms"] = longest * 1000;
    }
}
BENCHMARK(MainThreadStall)->Arg(500)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv);
}
