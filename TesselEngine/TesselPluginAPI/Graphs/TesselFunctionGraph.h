#pragma once

#include "TesselPluginAPI/TesselPluginAPIGlobal.h"

#include <TesselCore/TCPropertyList.h>
#include <TesselCore/TCValue.h>
#include <TesselCore/TesselError.h>

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <optional>
#include <vector>

class TesselFunctionGraph;
class TesselFunctionGraphNode;

using TesselFunctionGraphPtr = std::shared_ptr<const TesselFunctionGraph>;
using TesselFunctionGraphNodePtr = std::shared_ptr<const TesselFunctionGraphNode>;

/// "@subgraph": the function name of subgraph nodes.
extern TESSEL_PLUGIN_API const QString TesselFunctionGraphSubgraphMarker;
/// "result": the input purpose of the Output node.
extern TESSEL_PLUGIN_API const QString TesselFunctionGraphOutputPurpose;
/// "@input" and "@output": the function names of Input and Output nodes.
extern TESSEL_PLUGIN_API const QString TesselFunctionGraphInputMarker;
extern TESSEL_PLUGIN_API const QString TesselFunctionGraphOutputMarker;

/// One node of a function graph: a function (by registered name), a nested graph, an Input (one
/// object handed in from outside) or the Output. Immutable; shared between graphs.
class TESSEL_PLUGIN_API TesselFunctionGraphNode
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    /// A function node; a null dictionary becomes empty.
    static TesselFunctionGraphNodePtr nodeWithId(const QString &nodeId, const QString &functionClassName,
        const std::optional<TCDictionary> &parameters = std::nullopt);
    /// A subgraph node; the subgraph is shared, not copied.
    static TesselFunctionGraphNodePtr nodeWithId(const QString &nodeId, const TesselFunctionGraphPtr &subgraph);
    static TesselFunctionGraphNodePtr inputNodeWithId(const QString &nodeId, const QString &name);
    static TesselFunctionGraphNodePtr outputNodeWithId(const QString &nodeId);

    TesselFunctionGraphNode(ConstructionKey, const QString &nodeId, const QString &functionClassName,
        const TCDictionary &parameters, const TesselFunctionGraphPtr &subgraph, const QString &inputName);

    const QString &nodeId() const { return m_nodeId; }
    const QString &functionClassName() const { return m_functionClassName; }
    const TCDictionary &parameters() const { return m_parameters; }
    const TesselFunctionGraphPtr &subgraph() const { return m_subgraph; }
    /// The display name of an Input node (null when it has none).
    const QString &inputName() const { return m_inputName; }

    bool isSubgraph() const { return m_subgraph != nullptr; }
    bool isInput() const { return m_functionClassName == TesselFunctionGraphInputMarker; }
    bool isOutput() const { return m_functionClassName == TesselFunctionGraphOutputMarker; }

private:
    QString m_nodeId;
    QString m_functionClassName;
    TCDictionary m_parameters;
    TesselFunctionGraphPtr m_subgraph;
    QString m_inputName;
};

/// One wire: the whole output of one node into the input slot `toPurpose` of another.
class TESSEL_PLUGIN_API TesselFunctionGraphEdge
{
public:
    static TesselFunctionGraphEdge edgeFromNodeId(
        const QString &fromNodeId, const QString &toNodeId, const QString &toPurpose)
    {
        return TesselFunctionGraphEdge(fromNodeId, toNodeId, toPurpose);
    }

    const QString &fromNodeId() const { return m_fromNodeId; }
    const QString &toNodeId() const { return m_toNodeId; }
    const QString &toPurpose() const { return m_toPurpose; }
    /// "target/purpose", the text by which edges are indexed.
    QString targetSlotText() const { return m_toNodeId + u'/' + m_toPurpose; }

    friend bool operator==(const TesselFunctionGraphEdge &, const TesselFunctionGraphEdge &) = default;

private:
    TesselFunctionGraphEdge(const QString &fromNodeId, const QString &toNodeId, const QString &toPurpose)
        : m_fromNodeId(fromNodeId)
        , m_toNodeId(toNodeId)
        , m_toPurpose(toPurpose)
    { }

    QString m_fromNodeId;
    QString m_toNodeId;
    QString m_toPurpose;
};

/// Functions wired together. Current-form graphs have Input nodes and one Output node; older ones
/// name their result node in `outputNodeId` and are converted by the runner. Reading never
/// validates: users of a graph validate it.
class TESSEL_PLUGIN_API TesselFunctionGraph
{
public:
    TesselFunctionGraph() = default;
    TesselFunctionGraph(std::vector<TesselFunctionGraphNodePtr> nodes, std::vector<TesselFunctionGraphEdge> edges);

    const std::vector<TesselFunctionGraphNodePtr> &nodes() const { return m_nodes; }
    void setNodes(std::vector<TesselFunctionGraphNodePtr> nodes) { m_nodes = std::move(nodes); }
    const std::vector<TesselFunctionGraphEdge> &edges() const { return m_edges; }
    void setEdges(std::vector<TesselFunctionGraphEdge> edges) { m_edges = std::move(edges); }
    /// Older graphs: the node whose output is the result (null when unset).
    const QString &outputNodeId() const { return m_outputNodeId; }
    void setOutputNodeId(const QString &nodeId) { m_outputNodeId = nodeId; }
    /// Null when the graph has no name.
    const QString &name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }

    /// The first node in node order with that id, or null.
    TesselFunctionGraphNodePtr nodeWithId(const QString &nodeId) const;
    /// Whether any node is an Input or the Output (a current-form graph).
    bool hasInputOutputNodes() const;
    /// Kahn's algorithm, first in first out: nodes in node order, successors in edge order. Nothing
    /// for a cycle or an edge that names an unknown node.
    std::optional<std::vector<TesselFunctionGraphNodePtr>> topologicallySortedNodes() const;
    /// The first structural fault, or nothing for a sound graph.
    std::optional<QString> validationError() const;
    /// The Input/Output part of the validation alone.
    std::optional<QString> inputOutputValidationError() const;
    /// "node/purpose" for every given purpose no edge feeds, in node order and then list order.
    QStringList exposedInputSlotsGivenPurposes(const QHash<QString, QStringList> &purposesByNodeId) const;

    /// The dictionary form, the format inside saved graph files.
    TCDictionary xmlDictionary() const;
    /// Nothing for a malformed form. Legacy function names, purposes and parameters are migrated.
    static std::shared_ptr<TesselFunctionGraph> graphFromXMLDictionary(const TCValue &form);

    /// The dictionary form as property-list bytes.
    QByteArray propertyListData(
        TCPropertyListFormat format = TCPropertyListFormat::XML, TesselError *error = nullptr) const;
    /// Writes the property list to `path` atomically.
    bool writeToFile(const QString &path, TCPropertyListFormat format = TCPropertyListFormat::XML,
        TesselError *error = nullptr) const;
    /// Reads a property list whose root is a graph's dictionary form. Nothing, with an error naming
    /// the file, when the file cannot be read, is damaged or holds no graph.
    static std::shared_ptr<TesselFunctionGraph> graphFromFile(const QString &path, TesselError *error = nullptr);
    /// "de.dravolt.tessel.functionGraph": code 1, a readable property list that holds no graph.
    static QString errorDomain();

private:
    std::vector<TesselFunctionGraphNodePtr> m_nodes;
    std::vector<TesselFunctionGraphEdge> m_edges;
    QString m_outputNodeId;
    QString m_name;
};
