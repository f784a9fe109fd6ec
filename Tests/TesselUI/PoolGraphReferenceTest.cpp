// The connection graph's layout and scene against an independent python3 implementation of the same
// arithmetic: node positions, containment arrows, label centres and the drawing's bounds agree within 1e-9.
#include "PoolGraph/PoolGraphScene.h"

#include "TesselTestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

namespace {

using Kind = PoolGraphNode::Kind;
using EdgeKind = PoolGraphEdge::Kind;

// Lays out several connection graphs twice, once in C++ through PoolGraphScene and once in a
// Python script, and compares the results number by number. The helpers build small graphs and
// turn a graph plus its layout settings into a JSON request. The test hands that request to the
// script and reads back an object with positions, arrows, labels and bounds. Both sides must
// receive the same graph and the same settings, so whatever can influence the layout has to pass
// through the request.
const QString peer = QStringLiteral(TESSEL_TEST_SOURCE_DIR "/pool_graph_reference.py");
// An absolute difference applied to each coordinate on its own, not a relative error or a distance
// between points.
constexpr double tolerance = 1e-9;

// A source file link is sent under this one fixed word, whatever kindName() gives for it. The sort
// of file it points to travels separately, as sourceFileKind.
QString kindText(const PoolGraphEdge &edge)
{
    return edge.kind == EdgeKind::sourceFileLink ? QStringLiteral("sourceFileLink") : edge.kindName();
}

// Pairs cross the process boundary as a two-element array, x first; the comparisons below read the
// script's points back in the same form.
QJsonArray point(QPointF p)
{
    return QJsonArray{p.x(), p.y()};
}

// Nodes and edges go out in the order in which the graph holds them. Only a node's id and label
// are sent, not its kind, so the script's answer cannot depend on node kinds.
QByteArray request(const PoolConnectionGraph &graph, const PoolGraphLayout::Config &config)
{
    QJsonArray nodes;
    for (const PoolGraphNode &node : graph.nodes)
        nodes.append(QJsonObject{{"id", node.id}, {"label", node.label}});
    QJsonArray edges;
    for (const PoolGraphEdge &edge : graph.edges) {
        QJsonObject object{{"from", edge.from}, {"to", edge.to}, {"kind", kindText(edge)}, {"label", edge.label}};
        // The key is left out altogether when the optional is empty, so the script sees a missing
        // key, not a null.
        if (edge.sourceFileKind)
            object.insert("sourceFileKind", poolGraphNodeKindName(*edge.sourceFileKind));
        edges.append(object);
    }
    // The script gets its settings from this object. A Config field that affects the C++ layout
    // has to be added here too, or the two sides compute with different settings. QJsonValue holds
    // whole numbers as qint64, hence the casts.
    const QJsonObject settings{{"iterations", static_cast<qint64>(config.iterations)},
        {"idealEdgeLength", config.idealEdgeLength}, {"containmentIdealEdgeLength", config.containmentIdealEdgeLength},
        {"repulsion", config.repulsion}, {"attraction", config.attraction},
        {"centeringStrength", config.centeringStrength},
        {"canvasSize", QJsonArray{config.canvasSize.width(), config.canvasSize.height()}},
        {"seed", static_cast<qint64>(config.seed)}, {"containmentDirection", point(config.containmentDirection)},
        {"containmentDirectionStrength", config.containmentDirectionStrength}};
    return QJsonDocument(QJsonObject{{"graph", QJsonObject{{"nodes", nodes}, {"edges", edges}}}, {"config", settings}})
        .toJson(QJsonDocument::Compact);
}

// The id doubles as the label, so a label's text in these graphs is as long as its id.
PoolGraphNode node(const QString &id, Kind kind = Kind::sequence)
{
    return PoolGraphNode{id, id, kind};
}

// The last field, sourceFileKind, stays empty; a source file link has it filled in afterwards.
PoolGraphEdge edge(const QString &from, const QString &to, EdgeKind kind, const QString &label = {})
{
    return PoolGraphEdge{from, to, kind, label, {}};
}

/// Twelve objects: a sequence holding two children (one of them holding a third), an audio file
/// linked twice to one event, an automation linked both ways, a labelled parameter link, an alias and
/// a MIDI source file.
PoolConnectionGraph twelveNodes()
{
    PoolConnectionGraph graph;
    graph.nodes = {node("Seq"), node("Child1"), node("Child2"), node("Grandchild"), node("Audio", Kind::audioFile),
        node("Event1"), node("Event2"), node("Auto", Kind::automation), node("Alias", Kind::alias),
        node("Video", Kind::videoFile), node("Midi", Kind::midiFile), node("Target")};
    graph.edges = {edge("Seq", "Child1", EdgeKind::containment), edge("Seq", "Child2", EdgeKind::containment),
        edge("Child1", "Grandchild", EdgeKind::containment, "inner"), edge("Event1", "Audio", EdgeKind::audioFileLink),
        edge("Event1", "Audio", EdgeKind::audioFileLink, "take 2"), edge("Event2", "Audio", EdgeKind::audioFileLink),
        edge("Auto", "Target", EdgeKind::parameterLink, "pan"), edge("Target", "Auto", EdgeKind::parameterLink, "gain"),
        edge("Alias", "Event1", EdgeKind::aliasLink), edge("Event2", "Video", EdgeKind::videoFileLink),
        edge("Child2", "Midi", EdgeKind::sourceFileLink, "score")};
    // Addresses the Child2 to Midi link by its place, so that link has to stay last in the list
    // above.
    graph.edges.last().sourceFileKind = Kind::midiFile;
    return graph;
}

/// Fifty objects, about 1.5 links each, every fifth holding a child, some pairs linked twice.
PoolConnectionGraph fiftyNodes()
{
    // Containment is missing here because the loop below adds it by its own rule, and
    // sourceFileLink because it would also need a sourceFileKind.
    static constexpr EdgeKind kinds[]
        = {EdgeKind::audioFileLink, EdgeKind::parameterLink, EdgeKind::aliasLink, EdgeKind::videoFileLink};
    // The texts sit at odd places only. As kinds is indexed by the same i modulo 4, a labelled
    // link from this table is either a parameterLink or a videoFileLink.
    static constexpr const char *labels[] = {"", "pan", "", "volume", "", "cutoff frequency"};
    PoolConnectionGraph graph;
    // Pads to two digits, so 7 becomes N07 and sorting the ids as text gives the same order as
    // sorting them by number.
    auto name = [](int i) { return QStringLiteral("N%1").arg(i, 2, 10, QLatin1Char('0')); };
    for (int i = 0; i < 50; ++i)
        graph.nodes.append(PoolGraphNode{name(i), QStringLiteral("Object %1").arg(i), static_cast<Kind>(i % 13)});
    for (int i = 0; i < 50; ++i) {
        if (i % 5 == 0)
            graph.edges.append(edge(name(i), name(i + 1), EdgeKind::containment, i % 10 == 0 ? "part" : ""));
        // 17 has no factor in common with 50, so the fifty values of j all differ and no node is
        // the target of two of these links. For i = 3, j is 56 % 50 = 6.
        const int j = (i * 17 + 5) % 50;
        if (j != i && i % 5 != 4)
            graph.edges.append(edge(name(i), name(j), kinds[i % 4], QString::fromLatin1(labels[i % 6])));
        // Adds a link back from j to i for 3, 10, 17, 24, 31, 38 and 45. N03 and N06 are thus
        // linked both ways, while 24 was skipped above (24 % 5 is 4) and gets the backward link
        // alone.
        if (i % 7 == 3)
            graph.edges.append(edge(name(j), name(i), kinds[(i + 1) % 4]));
    }
    return graph;
}

TEST(PoolGraphReference, LayoutAndSceneAgreeWithThePythonPeer)
{
    QFile script(peer);
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    // The script is read once and handed to each run as source text, not as a path.
    const QString source = QString::fromUtf8(script.readAll());

    const PoolGraphLayout::Config application = PoolGraphLayout::Config::application();
    PoolGraphLayout::Config seedZero = application;
    seedZero.seed = 0;
    PoolConnectionGraph one;
    one.nodes = {node("Only")};
    PoolConnectionGraph coincident;
    coincident.nodes = {node("A"), node("B")};
    coincident.edges = {edge("A", "B", EdgeKind::aliasLink, "twin")};
    struct Case
    {
        const char *name;
        PoolConnectionGraph graph;
        PoolGraphLayout::Config config;
        // Set for graphs that must yield arrows and labels. Without this check, two empty results
        // would agree and the comparison would prove nothing.
        bool labelledAndContained = false;
    };
    // Seed 0 starts every node on one point, so the two nodes are pushed apart by the coincidence rule.
    const Case cases[] = {{"empty", {}, application}, {"one node", one, application},
        {"twelve nodes", twelveNodes(), application, true}, {"coincident", coincident, seedZero},
        {"fifty nodes", fiftyNodes(), application, true}};
    for (const Case &c : cases) {
        // The messages below name only a node, an edge or a part, so the trace is what tells which
        // graph failed.
        SCOPED_TRACE(c.name);
        const PoolGraphScene scene(c.graph, c.config);
        const TesselTest::ProgramResult reference
            = TesselTest::runPython(source, {}, request(c.graph, c.config), 240000);
        // Has to come before parsing: output that is not JSON parses to an empty object, and for
        // the empty graph that would match the scene's empty result.
        ASSERT_TRUE(reference.succeeded()) << reference.describe();
        const QJsonObject answer = QJsonDocument::fromJson(reference.standardOutput).object();
        if (c.labelledAndContained) {
            EXPECT_FALSE(scene.arrowByEdgeID.isEmpty());
            EXPECT_FALSE(scene.labelPositions.isEmpty());
        }

        const QJsonObject positions = answer.value("positions").toObject();
        // The loop below looks up only the graph's own nodes; comparing the sizes catches extra
        // ids on either side.
        EXPECT_EQ(positions.size(), scene.positions.size());
        for (const PoolGraphNode &n : c.graph.nodes) {
            const QJsonArray p = positions.value(n.id).toArray();
            // An id the script left out gives an empty array here and ends the test before p[0] is
            // read.
            ASSERT_EQ(p.size(), 2) << n.id.toStdString();
            EXPECT_NEAR(scene.positions.value(n.id).x(), p[0].toDouble(), tolerance) << n.id.toStdString();
            EXPECT_NEAR(scene.positions.value(n.id).y(), p[1].toDouble(), tolerance) << n.id.toStdString();
        }

        const QJsonObject arrows = answer.value("arrows").toObject();
        EXPECT_EQ(arrows.size(), scene.arrowByEdgeID.size());
        // Arrows are matched by edge id, so the script has to form its ids exactly as the scene
        // does. With equal sizes and each of the scene's keys found, the two key sets are the
        // same.
        for (auto it = scene.arrowByEdgeID.cbegin(); it != scene.arrowByEdgeID.cend(); ++it) {
            const QJsonObject theirs = arrows.value(it.key()).toObject();
            const std::pair<const char *, QPointF> parts[]
                = {{"tip", it->tip}, {"back", it->back}, {"left", it->left}, {"right", it->right}};
            for (const auto &[part, ours] : parts) {
                const QJsonArray p = theirs.value(part).toArray();
                ASSERT_EQ(p.size(), 2) << it.key().toStdString() << " " << part;
                EXPECT_NEAR(ours.x(), p[0].toDouble(), tolerance) << it.key().toStdString() << " " << part;
                EXPECT_NEAR(ours.y(), p[1].toDouble(), tolerance) << it.key().toStdString() << " " << part;
            }
        }

        const QJsonObject labels = answer.value("labels").toObject();
        EXPECT_EQ(labels.size(), scene.labelPositions.size());
        // Same scheme as for the arrows: equal sizes, then each label centre looked up by its edge
        // id.
        for (auto it = scene.labelPositions.cbegin(); it != scene.labelPositions.cend(); ++it) {
            const QJsonArray p = labels.value(it.key()).toArray();
            ASSERT_EQ(p.size(), 2) << it.key().toStdString();
            EXPECT_NEAR(it->x(), p[0].toDouble(), tolerance) << it.key().toStdString();
            EXPECT_NEAR(it->y(), p[1].toDouble(), tolerance) << it.key().toStdString();
        }

        const std::optional<QRectF> bounds = scene.contentBounds();
        const QJsonArray theirBounds = answer.value("bounds").toArray();
        // A drawing without bounds must be answered with something other than four numbers; a
        // missing or null value reads as an empty array and so counts as no bounds.
        ASSERT_EQ(bounds.has_value(), theirBounds.size() == 4);
        if (bounds) {
            // The script sends its bounds in this order: left, top, width, height, not two
            // corners.
            const double ours[] = {bounds->x(), bounds->y(), bounds->width(), bounds->height()};
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(ours[i], theirBounds[i].toDouble(), tolerance) << "bounds " << i;
        }
    }
}

} // namespace
