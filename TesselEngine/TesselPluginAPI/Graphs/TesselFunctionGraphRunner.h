#pragma once

#include "TesselPluginAPI/Graphs/TesselFunctionGraph.h"
#include "TesselPluginAPI/TesselPluginAPIGlobal.h"

#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <optional>
#include <vector>

class TesselFunctionContext;

/// One input slot of a node.
struct TESSEL_PLUGIN_API TesselGraphSlot
{
    QString purpose;
    QString label;
    QString type; ///< object kind name
};

/// Where an exposed input goes.
struct TESSEL_PLUGIN_API TesselGraphInputDestination
{
    QString nodeId;
    QString functionName; ///< what the target runs, for display
    QString purpose; ///< the slot's label, or the edge's purpose when the slot is unknown
    QString type; ///< the slot's type, "TesselObject" when unknown
};

/// One Input node the graph exposes.
struct TESSEL_PLUGIN_API TesselExposedGraphInput
{
    QString slot; ///< the Input node's id: external objects are bound under it
    QString name; ///< the Input's name, "Input" when it has none
    QString type; ///< the common object type of the slotList it feeds
    std::vector<TesselGraphInputDestination> destinations; ///< in edge order
};

/// The result of a run: an output, or one message.
class TESSEL_PLUGIN_API TesselFunctionGraphRunResult
{
public:
    static TesselFunctionGraphRunResult failure(const QString &message);
    static TesselFunctionGraphRunResult successWithOutput(
        const TesselObjectPtr &output, const QHash<QString, TesselObjectPtr> &outputsByNodeId);

    const TesselObjectPtr &output() const { return m_output; }
    const std::optional<QString> &error() const { return m_error; }
    /// What each node produced (without the Inputs); empty on failure.
    const QHash<QString, TesselObjectPtr> &outputsByNodeId() const { return m_outputsByNodeId; }
    bool succeeded() const { return !m_error.has_value(); }

private:
    TesselObjectPtr m_output;
    std::optional<QString> m_error;
    QHash<QString, TesselObjectPtr> m_outputsByNodeId;
};

/// Turns function graphs into results: brings older graphs into current form, works out every
/// node's input slotList and the Inputs a graph exposes, validates with messages for the user and runs
/// a graph node by node on the caller's thread. Stateless.
class TESSEL_PLUGIN_API TesselFunctionGraphRunner
{
public:
    TesselFunctionGraphRunner() = delete;

    /// Nothing when the node's function is unknown (or a subgraph's inputs cannot be worked out).
    static std::optional<std::vector<TesselGraphSlot>> slotsOfNode(const TesselFunctionGraphNodePtr &node);
    /// The graph with converted subgraphs and, for an older graph, Input and Output nodes. The very
    /// graph given when nothing needed converting.
    static TesselFunctionGraphPtr currentFormOfGraph(const TesselFunctionGraphPtr &graph);
    static std::optional<std::vector<TesselExposedGraphInput>> exposedInputDescriptorsForGraph(
        const TesselFunctionGraphPtr &graph);
    /// The `slot` of each exposed input, in order.
    static QStringList exposedInputSlotsForGraph(const TesselFunctionGraphPtr &graph);
    /// One object type every slot accepts: "TesselObject" matches only itself, and of two kinds
    /// where one derives from the other the narrower wins.
    static std::optional<QString> commonTypeOfSlots(const std::vector<TesselGraphSlot> &slotList);
    /// The graph's structural error, else the current form's.
    static std::optional<QString> validationErrorForGraph(const TesselFunctionGraphPtr &graph);
    static std::optional<QString> validationErrorForCurrentGraph(const TesselFunctionGraphPtr &graph);
    /// Runs every node in topological order. External objects are keyed by Input node id and always
    /// handed on as copies; a product that feeds one node goes to it as is, one that feeds several
    /// goes to each as its own copy. A function that throws is reported through the context as
    /// "<class name>: <what>" and produces nothing; the run goes on.
    static TesselFunctionGraphRunResult runGraph(const TesselFunctionGraphPtr &graph,
        const std::shared_ptr<TesselFunctionContext> &context, const QHash<QString, TesselObjectPtr> &externalInputs);
};
