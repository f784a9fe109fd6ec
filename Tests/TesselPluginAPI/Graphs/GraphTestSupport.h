/*
 * Short builders and text views that keep graph tests readable: nodes, edges and whole graphs in
 * one expression, and node ids or edges as string lists to compare. Nothing here validates, so
 * tests can build broken graphs as easily as good ones.
 */
#pragma once

#include <TesselPluginAPI/Graphs/TesselFunctionGraph.h>

#include <memory>
#include <vector>

namespace PluginAPITest {

inline TesselFunctionGraphNodePtr functionNode(
    const QString &id, const QString &function, const std::optional<TCDictionary> &parameters = std::nullopt)
{
    return TesselFunctionGraphNode::nodeWithId(id, function, parameters);
}

// The default name is null, not empty, and stands for an Input without a name.
inline TesselFunctionGraphNodePtr inputNode(const QString &id, const QString &name = QString())
{
    return TesselFunctionGraphNode::inputNodeWithId(id, name);
}

inline TesselFunctionGraphNodePtr outputNode(const QString &id)
{
    return TesselFunctionGraphNode::outputNodeWithId(id);
}

inline TesselFunctionGraphNodePtr subgraphNode(const QString &id, const TesselFunctionGraphPtr &graph)
{
    return TesselFunctionGraphNode::nodeWithId(id, graph);
}

// The default purpose suits functions with a "source" slot. An edge into an Output needs "result"
// instead.
inline TesselFunctionGraphEdge edge(const QString &from, const QString &to, const QString &purpose = "source")
{
    return TesselFunctionGraphEdge::edgeFromNodeId(from, to, purpose);
}

// Without a name the graph gets a null one, and its saved form then has no "name" key.
inline std::shared_ptr<TesselFunctionGraph> makeGraph(std::vector<TesselFunctionGraphNodePtr> nodes,
    std::vector<TesselFunctionGraphEdge> edges, const QString &name = QString())
{
    auto graph = std::make_shared<TesselFunctionGraph>(std::move(nodes), std::move(edges));
    graph->setName(name);
    return graph;
}

/// The node ids in order.
inline QStringList nodeIds(const std::vector<TesselFunctionGraphNodePtr> &nodes)
{
    QStringList ids;
    for (const TesselFunctionGraphNodePtr &node : nodes)
        ids.append(node->nodeId());
    return ids;
}

/// "from->to/purpose" of every edge, in order.
inline QStringList edgeTexts(const TesselFunctionGraph &graph)
{
    // An edge from A to B with the default purpose reads "A->B/source".
    QStringList texts;
    for (const TesselFunctionGraphEdge &e : graph.edges())
        texts.append(e.fromNodeId() + QStringLiteral("->") + e.targetSlotText());
    return texts;
}

} // namespace PluginAPITest
