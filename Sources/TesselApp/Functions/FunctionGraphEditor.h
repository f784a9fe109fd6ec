#pragma once

#include <TesselCore/TCValue.h>
#include <TesselPluginAPI/Functions/TesselParameter.h>
#include <TesselPluginAPI/Graphs/TesselFunctionGraph.h>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class FunctionGraphLibrary;

/// The model of one function graph editor window: the graph as editor nodes and edges, the wire
/// being dragged, the frames the views measured, and every edit. Builds a `TesselFunctionGraph`
/// to validate, save and export, and knows whether the graph is saved and whether there are
/// edits to lose. Positions and frames are canvas points, y down. Main thread.
class FunctionGraphEditor : public QObject
{
    Q_OBJECT

public:
    /// One input port: what an edge names, what the card shows, the object type it needs.
    struct Port
    {
        QString purpose;
        QString label;
        QString type;
        friend bool operator==(const Port &, const Port &) = default;
    };

    struct Node
    {
        enum class Kind { function, input, output };

        QString id;
        /// The function's registered name, the embedded graph's name, the input's display name or
        /// "Output".
        QString functionName;
        /// The card's centre.
        QPointF position;
        QList<Port> inputDescriptors;
        QString outputType;
        std::vector<TesselParameter> parameterSchema;
        TCDictionary parameters;
        TesselFunctionGraphPtr subgraph;
        Kind kind = Kind::function;
    };

    struct Edge
    {
        QString from;
        QString to;
        QString toPurpose;
        QString id() const { return from + QStringLiteral("->") + to + u'#' + toPurpose; }
        friend bool operator==(const Edge &, const Edge &) = default;
    };

    struct PendingConnection
    {
        QString fromNodeID;
        QPointF currentPoint;
        friend bool operator==(const PendingConnection &, const PendingConnection &) = default;
    };

    struct PortLocation
    {
        QString nodeID;
        QString purpose;
        friend bool operator==(const PortLocation &, const PortLocation &) = default;
    };

    static constexpr double cardWidth = 164;
    /// The card size a node is assumed to have before its view has measured it.
    static QSizeF estimatedSize(const Node &node);
    /// "Untitled Graph".
    static QString untitledName();
    /// The three anchor keys of the frames the views report.
    static QString nodeKey(const QString &nodeID) { return nodeID + QStringLiteral("#node"); }
    static QString outputKey(const QString &nodeID) { return nodeID + QStringLiteral("#out"); }
    static QString inputKey(const QString &nodeID, const QString &purpose)
    {
        return nodeID + QStringLiteral("#in#") + purpose;
    }

    /// Without a library: the shared one.
    explicit FunctionGraphEditor(std::shared_ptr<FunctionGraphLibrary> library = nullptr, QObject *parent = nullptr);
    ~FunctionGraphEditor() override;

    const QList<Node> &nodes() const { return m_nodes; }
    const QList<Edge> &edges() const { return m_edges; }
    const std::optional<QString> &selectedEdgeID() const { return m_selectedEdgeID; }
    void setSelectedEdgeID(const std::optional<QString> &id);
    const std::optional<PendingConnection> &pendingConnection() const { return m_pendingConnection; }
    void setPendingConnection(const std::optional<PendingConnection> &connection);
    const QHash<QString, QRectF> &portFrames() const { return m_portFrames; }
    void setPortFrames(const QHash<QString, QRectF> &frames);
    const QString &graphName() const { return m_graphName; }
    void setGraphName(const QString &name);
    const std::optional<QString> &currentGraphID() const { return m_currentGraphID; }
    const std::optional<QString> &validationError() const { return m_validationError; }
    const std::optional<QString> &savedSignature() const { return m_savedSignature; }
    const std::shared_ptr<FunctionGraphLibrary> &library() const { return m_library; }
    QSizeF viewport() const { return m_viewport; }
    bool outputFollowsViewport() const { return m_outputFollowsViewport; }
    const QString &unchangedDraft() const { return m_unchangedDraft; }
    void setUnchangedDraft(const QString &draft) { m_unchangedDraft = draft; }
    /// What the last failed save or export said ("Couldn't save the graph: …"), until the next
    /// edit or save.
    const std::optional<QString> &failure() const { return m_failure; }

    bool hasFunctions() const;
    std::optional<Node> node(const QString &id) const;
    std::optional<QRectF> nodeFrame(const QString &id) const;

    /// The id of the new node; none for a name the registry cannot make.
    std::optional<QString> addNode(const QString &functionName, const QPointF &at);
    /// Embeds the saved graph of that library id; none for the graph being edited or an unreadable one.
    std::optional<QString> addSubgraphNode(const QString &savedGraphID, const QPointF &at);
    QString addInputNode();
    bool canRemoveNode(const QString &id) const;
    void removeNode(const QString &id);
    void moveNode(const QString &id, const QPointF &to);
    void setParameter(const QString &nodeID, const QString &key, const TCValue &value);
    bool isCompatible(const QString &fromNodeID, const QString &toNodeID, const QString &toPurpose) const;
    bool connect(const QString &from, const QString &to, const QString &toPurpose);
    void removeEdge(const QString &id);
    std::optional<PortLocation> inputPort(const QPointF &at) const;
    void setViewport(const QSizeF &size);
    void keepNodesOnCanvas();
    QSizeF contentExtent(double padding) const;

    /// Why the graph cannot be saved now ("It has no name.", "It has no Functions yet.", the
    /// validation error), or none.
    std::optional<QString> whyNotSavable() const;
    /// Stores the graph in the library; false (and nothing changed but `failure`) for an empty
    /// or invalid graph and for a write that failed.
    bool save();
    bool isSaved() const;
    /// The canonical text of the graph and the layout that counts for unsaved edits.
    QString draft() const;
    bool hasUnsavedEdits() const { return draft() != m_unchangedDraft; }
    /// The graph of the current nodes and edges, made afresh when they changed.
    TesselFunctionGraphPtr buildGraph() const;

    void newGraph();
    /// Opens the library's graph of that id; an unreadable one changes nothing.
    bool load(const QString &id);
    bool importFrom(const QString &path);
    /// Imports the ".tesselgraph" files (extension in any case) in order; the count of files read.
    int importFrom(const QStringList &paths);
    bool exportCurrent(const QString &path);

signals:
    void nodesChanged();
    void edgesChanged();
    void selectedEdgeIDChanged();
    void pendingConnectionChanged();
    void portFramesChanged();
    void graphNameChanged();
    void currentGraphIDChanged();
    void validationErrorChanged();
    void savedSignatureChanged();
    void failureChanged();

private:
    struct Loaded;

    QString nextNodeID(const QString &base) const;
    QList<Node> startingNodes(const QSizeF &viewport) const;
    QRectF placementRect(const Node &node) const;
    void revalidate();
    QString signature() const;
    QString stateText(bool everyNode) const;
    QHash<QString, QPointF> layout() const;
    void applyLoaded(
        const TesselFunctionGraph &graph, const QHash<QString, QPointF> &layout, const std::optional<QString> &savedID);
    bool importOne(const QString &path);
    void setValidationError(const std::optional<QString> &error);
    void setCurrentGraphID(const std::optional<QString> &id);
    void setSavedSignature(const std::optional<QString> &signature);
    void setFailure(const std::optional<QString> &failure);
    /// The graph's structure or name changed: its built form and texts are stale.
    void structureChanged();
    /// Only positions changed.
    void layoutChanged();

    QList<Node> m_nodes;
    QList<Edge> m_edges;
    std::optional<QString> m_selectedEdgeID;
    std::optional<PendingConnection> m_pendingConnection;
    QHash<QString, QRectF> m_portFrames;
    QString m_graphName;
    std::optional<QString> m_currentGraphID;
    std::optional<QString> m_validationError;
    std::shared_ptr<FunctionGraphLibrary> m_library;
    QSizeF m_viewport{759, 520};
    bool m_outputFollowsViewport = true;
    QString m_unchangedDraft;
    std::optional<QString> m_savedSignature;
    std::optional<QString> m_failure;

    // Built once per revision, so a redraw does not rebuild the graph.
    std::uint64_t m_structureRevision = 1;
    std::uint64_t m_layoutRevision = 1;
    mutable std::uint64_t m_builtRevision = 0;
    mutable TesselFunctionGraphPtr m_built;
    mutable std::uint64_t m_graphTextRevision = 0;
    mutable QString m_graphText;
    struct CachedText
    {
        std::uint64_t structure = 0;
        std::uint64_t layout = 0;
        bool follows = false;
        QString text;
    };
    mutable CachedText m_draft;
    mutable CachedText m_signature;
};
