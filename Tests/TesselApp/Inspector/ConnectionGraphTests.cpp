/*
 * Builds a pool in which objects refer to each other by file name, by automation link and by
 * alias, and checks the graph the inspector derives from it. Both the nodes and the edges are
 * compared as ordered lists, so their order is part of the expectation. References that lead
 * nowhere must leave no trace in either list. A separate case checks the type labels, which depend
 * on the class name and the child count.
 */
#include "../Pool/AliasTestSupport.h"
#include "../Pool/PoolTestSupport.h"

#include "TesselApp/Inspector/DocumentInspector.h"

#include <TesselCore/ObjectModel/Alias.h>
#include <TesselCore/ObjectModel/Automation.h>
#include <TesselCore/ObjectModel/DataFile.h>

using namespace DocumentTesting;
using namespace PoolTesting;
using namespace AliasTesting;

namespace {

using Kind = PoolGraphNode::Kind;
using EdgeKind = PoolGraphEdge::Kind;

class ConnectionGraphTest : public PoolTest
{ };

// Keeps the graph's own order, so a comparison also checks the sorting of the nodes.
QStringList nodeIDs(const PoolConnectionGraph &graph)
{
    QStringList ids;
    for (const PoolGraphNode &node : graph.nodes)
        ids.append(node.id);
    return ids;
}

TEST_F(ConnectionGraphTest, LinkedObjectsBecomeNodesAndEdgesKeepTheirOrder)
{
    EXPECT_EQ(doc.inspector().connectionGraph(), PoolConnectionGraph{});
    const TesselObjectPtr sequence = addRoot(makeObject(QStringLiteral("S"), QStringLiteral("seq")));
    // M lies between S and E but has no file or automation link. It gets no node, and S and E are
    // not joined across it.
    const TesselObjectPtr middle = child(sequence, QStringLiteral("M"));
    const TesselObjectPtr event = child(middle, QStringLiteral("E"), QStringLiteral("ev"));
    const TesselObjectPtr audio = addRoot(make<AudioFile>(QStringLiteral("A")));
    audio->setValueForKey(TCValue(QStringLiteral("Drums")), TCKey("name"));
    const TesselObjectPtr data = addRoot(make<DataFile>(QStringLiteral("D")));
    data->setValueForKey(TCValue(QStringLiteral("notes")), TCKey("name"));
    const TesselObjectPtr automation = addRoot(make<Automation>(QStringLiteral("AU")));
    event->setValueForKey(TCValue(QStringLiteral("Drums")), TCKey("audioFile"));
    event->setValueForKey(TCValue(QStringLiteral("notes")), TCKey("sourceFile"));
    event->setValueForKey(
        TCValue(TCDictionary{{TCKey("sourceID"), TCValue(QStringLiteral("AU"))}}), TCKey("volumeAutomationLink"));
    // Nothing stands before the suffix here, so the key names no parameter and yields no edge,
    // although its source exists.
    event->setValueForKey(
        TCValue(TCDictionary{{TCKey("sourceID"), TCValue(QStringLiteral("AU"))}}), TCKey("AutomationLink"));
    // The source is not in the pool, so this link gives no edge either.
    event->setValueForKey(
        TCValue(TCDictionary{{TCKey("sourceID"), TCValue(QStringLiteral("GONE"))}}), TCKey("panAutomationLink"));
    sequence->setValueForKey(TCValue(QStringLiteral("Drums")), TCKey("audioFile"));
    const TesselObjectPtr stray = addRoot(makeObject(QStringLiteral("X")));
    // No file has this name. X therefore has no edge and does not appear among the nodes.
    stray->setValueForKey(TCValue(QStringLiteral("Nothing")), TCKey("audioFile"));

    const std::shared_ptr<AliasSequence> world = make<AliasSequence>(QStringLiteral("W"));
    // The targets E and M both lie below S, so the two aliases collapse into a single edge from W
    // to S.
    world->addSubObject(makeAlias(QStringLiteral("L1"), QStringLiteral("E")), false);
    world->addSubObject(makeAlias(QStringLiteral("L2"), QStringLiteral("M")), false);
    addRoot(world);

    const PoolConnectionGraph graph = doc.inspector().connectionGraph();
    EXPECT_EQ(nodeIDs(graph), (QStringList{"A", "AU", "D", "E", "S", "W"})) << "M links nothing";
    const auto kindOf = [&](const char *id) {
        for (const PoolGraphNode &node : graph.nodes)
            if (node.id == QLatin1String(id))
                return node.kind;
        // None of the kinds asked for below is pot, so an id missing from the graph fails the
        // comparison.
        return Kind::pot;
    };
    EXPECT_EQ(kindOf("D"), Kind::textFile);
    EXPECT_EQ(kindOf("AU"), Kind::automation);
    EXPECT_EQ(kindOf("W"), Kind::alias);
    // Nodes are sorted by id, which puts AU second; it was given no name.
    EXPECT_EQ(graph.nodes[1].label, QStringLiteral("untitled"));
    // Edges follow the walk through the pool: S comes before its descendant E, and W, the last
    // root, comes last. Only the edge to the data file carries a kind in its last field.
    const QList<PoolGraphEdge> expected{
        {"S", "A", EdgeKind::audioFileLink, QString(), std::nullopt},
        {"E", "A", EdgeKind::audioFileLink, QString(), std::nullopt},
        {"E", "D", EdgeKind::sourceFileLink, QString(), Kind::textFile},
        {"E", "AU", EdgeKind::parameterLink, QStringLiteral("volume"), std::nullopt},
        {"W", "S", EdgeKind::aliasLink, QString(), std::nullopt},
    };
    EXPECT_EQ(graph.edges, expected) << "one alias edge to the top-level root; no containment across M";

    // An alias naming its target directly points at that very object.
    const TesselObjectPtr direct = addRoot(makeAlias(QStringLiteral("AL"), QStringLiteral("E")));
    // This alias is a root of its own and not inside an alias sequence, so its edge ends at E and
    // is not lifted to S.
    const PoolConnectionGraph again = doc.inspector().connectionGraph();
    EXPECT_EQ(again.edges.last(), (PoolGraphEdge{"AL", "E", EdgeKind::aliasLink, QString(), std::nullopt}));
}

TEST(InspectorTypeLabelTest, LabelsByClass)
{
    // For a plain TesselObject the child count decides between Event and Sequence. An unknown
    // class reads as Sequence even with no children.
    EXPECT_EQ(inspectorTypeLabel(QStringLiteral("TesselObject"), 0), QStringLiteral("Event"));
    EXPECT_EQ(inspectorTypeLabel(QStringLiteral("TesselObject"), 2), QStringLiteral("Sequence"));
    EXPECT_EQ(inspectorTypeLabel(QStringLiteral("AliasSequence"), 0), QStringLiteral("Alias Sequence"));
    EXPECT_EQ(inspectorTypeLabel(QStringLiteral("MusicXMLFile"), 0), QStringLiteral("MusicXML File"));
    EXPECT_EQ(inspectorTypeLabel(QStringLiteral("Whatever"), 0), QStringLiteral("Sequence"));
}

} // namespace
