/*
 * Converts a function graph into a form with Input and Output nodes, checks it and evaluates it
 * node by node. runGraph ties the steps together: structural check, currentFormOfGraph,
 * validationErrorForCurrentGraph, then execution in topological order. What a node takes in comes
 * from slotsOfNode, and the text "nodeId/purpose" is the key that joins a slot to the edge feeding
 * it. Subgraphs recurse through each step, with the id of an inner Input serving as the slot
 * purpose on the node that holds the subgraph. No state is kept between calls.
 */
#include "TesselFunctionGraphRunner.h"

#include "TesselPluginAPI/Functions/Function.h"
#include "TesselPluginAPI/Functions/TesselFunctionContext.h"
#include "TesselPluginAPI/Registries/TesselFunctionRegistry.h"

#include <TesselCore/ObjectModel/TesselObjectKinds.h>

#include <QtCore/QSet>

#include <exception>

namespace {

// Compared as plain text: commonTypeOfSlots refuses to merge it with another kind, so it is no
// wildcard there.
const QString anyObjectType = QStringLiteral("TesselObject");

using SlotList = std::vector<TesselGraphSlot>;
using SlotTable = QHash<QString, std::optional<SlotList>>;

/// The slotList of every node, by id (the first node of an id, as nodeWithId finds it).
SlotTable slotTableOfGraph(const TesselFunctionGraph &graph)
{
    // Worth building once per graph, because slotsOfNode makes a Function or walks a whole
    // subgraph on each call.
    SlotTable table;
    for (const TesselFunctionGraphNodePtr &node : graph.nodes()) {
        if (!table.contains(node->nodeId()))
            table.insert(node->nodeId(), TesselFunctionGraphRunner::slotsOfNode(node));
    }
    return table;
}

/// The stored slots of a node (nothing for an unknown id), by reference: slots found in them stay valid.
const std::optional<SlotList> &slotsIn(const SlotTable &table, const QString &nodeId)
{
    // Static, because the reference returned for an unknown id must outlive the call.
    static const std::optional<SlotList> none;
    auto found = table.constFind(nodeId);
    return found == table.constEnd() ? none : *found;
}

/// The last slot of that purpose, as edges are matched to slotList.
const TesselGraphSlot *lastSlotWithPurpose(const std::optional<SlotList> &slotList, const QString &purpose)
{
    // A node whose slots can't be worked out looks the same to callers as a node without that
    // slot.
    if (!slotList)
        return nullptr;
    // The pointer returned leads into slotList, so it is good only as long as the table that holds
    // the list.
    for (auto it = slotList->rbegin(); it != slotList->rend(); ++it) {
        if (it->purpose == purpose)
            return &*it;
    }
    return nullptr;
}

// Only a null name falls back to "Input"; an empty name that isn't null is kept as it is.
QString inputNameOf(const TesselFunctionGraphNode &node)
{
    return node.inputName().isNull() ? QStringLiteral("Input") : node.inputName();
}

// Must give the same text as TesselFunctionGraphEdge::targetSlotText, since texts made here are
// looked up in sets and hashes filled from edges. Node "n1" with purpose "Mask" gives "n1/Mask".
QString slotText(const QString &nodeId, const QString &purpose)
{
    return nodeId + u'/' + purpose;
}

// The purpose doubles as the label, so for a function node the user reads the same text that edges
// are matched by. A subgraph node shows the Input's name instead.
std::vector<TesselGraphSlot> slotsOfFunction(const Function &function)
{
    std::vector<TesselGraphSlot> slotList;
    for (const TesselInputDescriptor &descriptor : function.inputDescriptors())
        slotList.push_back({descriptor.purpose(), descriptor.purpose(), descriptor.type()});
    return slotList;
}

} // namespace

// -------------------------------------------------------------------------------------------------
// Results

TesselFunctionGraphRunResult TesselFunctionGraphRunResult::failure(const QString &message)
{
    // succeeded() looks only at whether m_error is set, so even an empty message counts as a
    // failure.
    TesselFunctionGraphRunResult result;
    result.m_error = message;
    return result;
}

TesselFunctionGraphRunResult TesselFunctionGraphRunResult::successWithOutput(
    const TesselObjectPtr &output, const QHash<QString, TesselObjectPtr> &outputsByNodeId)
{
    // A null output is still a success, so callers have to test output() separately, as runGraph
    // does for subgraphs.
    TesselFunctionGraphRunResult result;
    result.m_output = output;
    result.m_outputsByNodeId = outputsByNodeId;
    return result;
}

// -------------------------------------------------------------------------------------------------
// Slots and current form

std::optional<std::vector<TesselGraphSlot>> TesselFunctionGraphRunner::slotsOfNode(
    const TesselFunctionGraphNodePtr &node)
{
    if (!node)
        return std::nullopt;
    // An empty list and nullopt differ: an Input takes nothing and is valid, while nullopt marks a
    // node that can't be resolved and fails validation.
    if (node->isInput())
        return SlotList();
    if (node->isOutput())
        return SlotList{{TesselFunctionGraphOutputPurpose, TesselFunctionGraphOutputPurpose, anyObjectType}};
    // The ids of the inner Inputs become the slot purposes, so runGraph can pass the objects it
    // gathers by purpose straight to the nested run as external inputs.
    if (node->isSubgraph()) {
        std::optional<std::vector<TesselExposedGraphInput>> exposed = exposedInputDescriptorsForGraph(node->subgraph());
        // One unresolvable node inside makes the subgraph node unresolvable too, and this carries
        // outward through each level of nesting.
        if (!exposed)
            return std::nullopt;
        SlotList slotList;
        for (const TesselExposedGraphInput &input : *exposed)
            slotList.push_back({input.slot, input.name, input.type});
        return slotList;
    }
    // This instance only serves to read the descriptors and is dropped on return; runGraph makes
    // another one to perform.
    FunctionPtr function = TesselFunctionRegistry::makeFunctionNamed(node->functionClassName());
    if (!function)
        return std::nullopt;
    return slotsOfFunction(*function);
}

// Works from the inside out: subgraphs first, then this graph's own Input and Output nodes if it
// lacks them. The given graph is left unchanged, as changes go into a copied node list and a new
// graph.
TesselFunctionGraphPtr TesselFunctionGraphRunner::currentFormOfGraph(const TesselFunctionGraphPtr &graph)
{
    if (!graph)
        return nullptr;

    std::vector<TesselFunctionGraphNodePtr> nodes = graph->nodes();
    bool replaced = false;
    for (TesselFunctionGraphNodePtr &node : nodes) {
        if (!node->isSubgraph())
            continue;
        // validationErrorForCurrentGraph descends into subgraphs without converting them, so they
        // have to be in current form before this graph is handed on.
        TesselFunctionGraphPtr converted = currentFormOfGraph(node->subgraph());
        if (converted != node->subgraph()) {
            // The new node keeps the old id, so the edges, which refer to nodes by id, still fit.
            node = TesselFunctionGraphNode::nodeWithId(node->nodeId(), converted);
            replaced = true;
        }
    }
    TesselFunctionGraphPtr working = graph;
    if (replaced) {
        // The constructor takes just nodes and edges, so the name and output id are carried over
        // by hand; the output id is read again below to find the result's source.
        auto copy = std::make_shared<TesselFunctionGraph>(nodes, graph->edges());
        copy->setName(graph->name());
        copy->setOutputNodeId(graph->outputNodeId());
        working = copy;
    }
    if (working->hasInputOutputNodes())
        return working;

    // An older graph: every unwired slot becomes an Input, the result node feeds a new Output.
    QSet<QString> idsInUse;
    for (const TesselFunctionGraphNodePtr &node : nodes)
        idsInUse.insert(node->nodeId());
    // Appends underscores until the id is free, then reserves it so that later ids can't clash
    // with it. If "Output" and "Output_" are taken, the result is "Output__".
    auto uniqueId = [&idsInUse](QString wanted) {
        while (idsInUse.contains(wanted))
            wanted += u'_';
        idsInUse.insert(wanted);
        return wanted;
    };
    // A node missing from `sources` has no outgoing edge, which makes it a sink and a candidate
    // for the graph's result.
    QSet<QString> wired;
    QSet<QString> sources;
    for (const TesselFunctionGraphEdge &edge : working->edges()) {
        wired.insert(edge.targetSlotText());
        sources.insert(edge.fromNodeId());
    }

    std::vector<TesselFunctionGraphNodePtr> inputs;
    std::vector<TesselFunctionGraphEdge> inputEdges;
    QSet<QString> inputNames;
    std::vector<QString> sinks;
    for (const TesselFunctionGraphNodePtr &node : nodes) {
        // Done before the slot look-up, so that a node whose function is unknown still counts as a
        // sink.
        if (!sources.contains(node->nodeId()))
            sinks.push_back(node->nodeId());
        const std::optional<SlotList> slotList = slotsOfNode(node);
        // An unresolvable node gets no Inputs but stays in the graph, where validation can report
        // it.
        if (!slotList)
            continue;
        for (const TesselGraphSlot &slot : *slotList) {
            const QString text = slotText(node->nodeId(), slot.purpose);
            if (wired.contains(text))
                continue;
            // Keeps the names distinct: three unwired slots labelled "Mask" give "Mask", "Mask 2"
            // and "Mask 3". Each try starts from the slot's label, so suffixes don't pile up.
            QString name = slot.label;
            for (unsigned long n = 2; inputNames.contains(name); ++n)
                name = QStringLiteral("%1 %2").arg(slot.label, QString::number(n));
            inputNames.insert(name);
            // The slot text itself becomes the Input's id unless it is taken, and callers bind
            // external objects under it. If this graph sits in subgraph node "s", its Input
            // "n1/Mask" is the outer slot "s/n1/Mask".
            const QString inputId = uniqueId(text);
            inputs.push_back(TesselFunctionGraphNode::inputNodeWithId(inputId, name));
            inputEdges.push_back(TesselFunctionGraphEdge::edgeFromNodeId(inputId, node->nodeId(), slot.purpose));
        }
    }
    // With no slot left to feed, one Input is added without edges; exposedInputDescriptorsForGraph
    // leaves it out and runGraph skips it.
    if (inputs.empty())
        inputs.push_back(
            TesselFunctionGraphNode::inputNodeWithId(uniqueId(QStringLiteral("Input_1")), QStringLiteral("Input")));

    const QString outputId = uniqueId(QStringLiteral("Output"));
    QString resultSource;
    // A set output id wins, otherwise a sole sink supplies the result. With several sinks the
    // choice would be ambiguous, so the source stays null and the Output gets no edge.
    if (!working->outputNodeId().isNull())
        resultSource = working->outputNodeId();
    else if (sinks.size() == 1)
        resultSource = sinks.front();

    std::vector<TesselFunctionGraphNodePtr> currentNodes = nodes;
    currentNodes.insert(currentNodes.end(), inputs.begin(), inputs.end());
    currentNodes.push_back(TesselFunctionGraphNode::outputNodeWithId(outputId));
    std::vector<TesselFunctionGraphEdge> currentEdges = working->edges();
    currentEdges.insert(currentEdges.end(), inputEdges.begin(), inputEdges.end());
    // The output id may name a node that isn't in the graph; the edge is left out then.
    if (!resultSource.isNull() && working->nodeWithId(resultSource))
        currentEdges.push_back(
            TesselFunctionGraphEdge::edgeFromNodeId(resultSource, outputId, TesselFunctionGraphOutputPurpose));

    auto current = std::make_shared<TesselFunctionGraph>(std::move(currentNodes), std::move(currentEdges));
    // The output id isn't carried over, because the edge into the Output node now tells where the
    // result comes from.
    current->setName(working->name());
    return current;
}

// -------------------------------------------------------------------------------------------------
// Exposed inputs and types

std::optional<QString> TesselFunctionGraphRunner::commonTypeOfSlots(const std::vector<TesselGraphSlot> &slotList)
{
    // Narrows the candidate slot by slot. If Narrow derives from Wide, both [Wide, Narrow] and
    // [Narrow, Wide] give Narrow, while two kinds where neither derives from the other give
    // nullopt. An empty list gives "TesselObject", not nullopt.
    QString common = slotList.empty() ? anyObjectType : slotList.front().type;
    for (const TesselGraphSlot &slot : slotList) {
        if (slot.type == common)
            continue;
        if (slot.type == anyObjectType || common == anyObjectType)
            return std::nullopt;
        // Equal names have passed above even if unknown; only two different names need known kinds
        // to be compared.
        if (!TesselObjectKinds::isKnownKind(slot.type) || !TesselObjectKinds::isKnownKind(common))
            return std::nullopt;
        if (TesselObjectKinds::kindDerivesFrom(slot.type, common))
            common = slot.type;
        else if (!TesselObjectKinds::kindDerivesFrom(common, slot.type))
            return std::nullopt;
    }
    return common;
}

// Follows the edges out of each Input to list its destinations and derive its type. It recurses by
// way of slotTableOfGraph and slotsOfNode, which calls back here for nested subgraphs.
std::optional<std::vector<TesselExposedGraphInput>> TesselFunctionGraphRunner::exposedInputDescriptorsForGraph(
    const TesselFunctionGraphPtr &graph)
{
    const TesselFunctionGraphPtr current = currentFormOfGraph(graph);
    if (!current)
        return std::nullopt;
    const SlotTable slotTable = slotTableOfGraph(*current);
    // All or nothing: a single unresolvable node gives nullopt, so that callers don't take a
    // partial list for the whole.
    for (const std::optional<SlotList> &slotList : slotTable) {
        if (!slotList)
            return std::nullopt;
    }

    std::vector<TesselExposedGraphInput> exposed;
    for (const TesselFunctionGraphNodePtr &input : current->nodes()) {
        if (!input->isInput())
            continue;
        TesselExposedGraphInput entry;
        entry.slot = input->nodeId();
        entry.name = inputNameOf(*input);
        SlotList gathered;
        for (const TesselFunctionGraphEdge &edge : current->edges()) {
            if (edge.fromNodeId() != input->nodeId())
                continue;
            const TesselFunctionGraphNodePtr target = current->nodeWithId(edge.toNodeId());
            const TesselGraphSlot *slot = lastSlotWithPurpose(slotsIn(slotTable, edge.toNodeId()), edge.toPurpose());
            TesselGraphInputDestination destination;
            destination.nodeId = edge.toNodeId();
            // The node id stands in as the display name for a target that isn't in the graph and
            // for a subgraph without a name.
            if (!target)
                destination.functionName = edge.toNodeId();
            else if (target->isOutput())
                destination.functionName = QStringLiteral("Output");
            else if (target->isSubgraph())
                destination.functionName
                    = target->subgraph()->name().isNull() ? target->nodeId() : target->subgraph()->name();
            else
                destination.functionName = target->functionClassName();
            destination.purpose = slot ? slot->label : edge.toPurpose();
            destination.type = slot ? slot->type : anyObjectType;
            // The Output is listed as a destination but has no say in the type: beside a real
            // kind, its "TesselObject" would make commonTypeOfSlots return nullopt.
            if (slot && target && !target->isOutput())
                gathered.push_back(*slot);
            entry.destinations.push_back(destination);
        }
        // An Input that feeds nothing isn't exposed, in line with runGraph, which asks for no
        // external object for it.
        if (entry.destinations.empty())
            continue;
        // front() is valid in the else branch, because an empty list does have a common type.
        // Clashing types fall back to the first slot's here and are reported by validation.
        if (std::optional<QString> common = commonTypeOfSlots(gathered))
            entry.type = gathered.empty() ? anyObjectType : *common;
        else
            entry.type = gathered.front().type;
        exposed.push_back(std::move(entry));
    }
    return exposed;
}

QStringList TesselFunctionGraphRunner::exposedInputSlotsForGraph(const TesselFunctionGraphPtr &graph)
{
    // A graph that can't be resolved gives the same empty list as one that exposes nothing;
    // exposedInputDescriptorsForGraph tells the two apart.
    QStringList slotList;
    if (std::optional<std::vector<TesselExposedGraphInput>> exposed = exposedInputDescriptorsForGraph(graph)) {
        for (const TesselExposedGraphInput &input : *exposed)
            slotList.append(input.slot);
    }
    return slotList;
}

// -------------------------------------------------------------------------------------------------
// Validation

std::optional<QString> TesselFunctionGraphRunner::validationErrorForGraph(const TesselFunctionGraphPtr &graph)
{
    if (!graph)
        return std::nullopt;
    // Checked before conversion, so that a structural message refers to the nodes of the graph as
    // it was given.
    if (std::optional<QString> error = graph->validationError())
        return error;
    return validationErrorForCurrentGraph(currentFormOfGraph(graph));
}

// Returns the first error found, going from structure to unresolvable nodes, edges into missing
// slots, unfed slots and finally Inputs that feed clashing types. Expects subgraphs to be in
// current form already, since it does not convert them.
std::optional<QString> TesselFunctionGraphRunner::validationErrorForCurrentGraph(const TesselFunctionGraphPtr &graph)
{
    if (!graph)
        return std::nullopt;
    if (std::optional<QString> error = graph->validationError())
        return error;

    const SlotTable slotTable = slotTableOfGraph(*graph);
    for (const TesselFunctionGraphNodePtr &node : graph->nodes()) {
        if (node->isSubgraph()) {
            // Comes before the node's own slot check, so that the message names the cause inside
            // the subgraph. Each level adds its prefix, as in "subgraph node 'outer': subgraph
            // node 'inner': …".
            if (std::optional<QString> nested = validationErrorForCurrentGraph(node->subgraph()))
                return QStringLiteral("subgraph node '%1': %2").arg(node->nodeId(), *nested);
        }
        if (!slotsIn(slotTable, node->nodeId())) {
            const QString hint = node->functionClassName() == u"ImportSequence"
                ? QStringLiteral(" A sequence file now comes in by File ▸ Add Sequence File…, ahead of the graph.")
                : QString();
            return QStringLiteral("Node '%1': the Function %2 does not exist any more, or not in this Tessel.%3")
                .arg(node->nodeId(), node->functionClassName(), hint);
        }
    }

    QSet<QString> fed;
    for (const TesselFunctionGraphEdge &edge : graph->edges()) {
        // Edges into an Input node are turned down here too, because its slot list is empty.
        if (!lastSlotWithPurpose(slotsIn(slotTable, edge.toNodeId()), edge.toPurpose())) {
            return QStringLiteral("node '%1' has no input '%2' (wired from '%3')")
                .arg(edge.toNodeId(), edge.toPurpose(), edge.fromNodeId());
        }
        fed.insert(edge.targetSlotText());
    }

    for (const TesselFunctionGraphNodePtr &node : graph->nodes()) {
        // The Output is exempt from this check; if nothing feeds it, runGraph returns a failure on
        // reaching it.
        if (node->isOutput())
            continue;
        // The dereference relies on the first loop having returned for a node without a slot list.
        for (const TesselGraphSlot &slot : *slotsIn(slotTable, node->nodeId())) {
            if (!fed.contains(slotText(node->nodeId(), slot.purpose))) {
                return QStringLiteral(
                    "The input \"%1\" of %2 isn't connected: connect it from an Input or another node.")
                    .arg(slot.label, node->nodeId());
            }
        }
    }

    for (const TesselFunctionGraphNodePtr &input : graph->nodes()) {
        if (!input->isInput())
            continue;
        SlotList gathered;
        QStringList descriptions;
        for (const TesselFunctionGraphEdge &edge : graph->edges()) {
            if (edge.fromNodeId() != input->nodeId())
                continue;
            const TesselFunctionGraphNodePtr target = graph->nodeWithId(edge.toNodeId());
            // Skipped so that an Input may feed both the Output and a slot of a specific kind
            // without a clash.
            if (!target || target->isOutput())
                continue;
            const TesselGraphSlot *slot = lastSlotWithPurpose(slotsIn(slotTable, edge.toNodeId()), edge.toPurpose());
            if (!slot)
                continue;
            gathered.push_back(*slot);
            descriptions.append(QStringLiteral("%1 · %2 (%3)")
                                    .arg(edge.toNodeId(), slot->label,
                                        slot->type == anyObjectType ? QStringLiteral("sequence") : slot->type));
        }
        // A lone slot can't clash. Where exposedInputDescriptorsForGraph settles for the first
        // slot's type, a clash is an error here, and the message lists each slot involved.
        if (gathered.size() >= 2 && !commonTypeOfSlots(gathered)) {
            return QStringLiteral("\"%1\" is one object, but it feeds inputs of different types: %2. Use a separate "
                                  "Input for each.")
                .arg(inputNameOf(*input), descriptions.join(QStringLiteral(", ")));
        }
    }
    return std::nullopt;
}

// -------------------------------------------------------------------------------------------------
// Running

TesselFunctionGraphRunResult TesselFunctionGraphRunner::runGraph(const TesselFunctionGraphPtr &graph,
    const std::shared_ptr<TesselFunctionContext> &context, const QHash<QString, TesselObjectPtr> &externalInputs)
{
    // Tested here because validationErrorForCurrentGraph reports no error for a null graph, and
    // the code below dereferences it.
    if (!graph)
        return TesselFunctionGraphRunResult::failure(QStringLiteral("graph is not valid: there is no graph"));
    if (std::optional<QString> error = graph->validationError())
        return TesselFunctionGraphRunResult::failure(QStringLiteral("graph is not valid: ") + *error);
    const TesselFunctionGraphPtr current = currentFormOfGraph(graph);
    if (std::optional<QString> error = validationErrorForCurrentGraph(current))
        return TesselFunctionGraphRunResult::failure(*error);

    // Points at edges owned by `current`, which has to stay alive until the run ends.
    QHash<QString, const TesselFunctionGraphEdge *> edgeIntoSlot;
    QHash<QString, int> fanOut;
    for (const TesselFunctionGraphEdge &edge : current->edges()) {
        edgeIntoSlot.insert(edge.targetSlotText(), &edge);
        // Counts edges, not target nodes: a product wired into two slots of the same node counts
        // 2, so each slot gets a separate copy.
        ++fanOut[edge.fromNodeId()];
    }
    QSet<QString> inputIds;
    for (const TesselFunctionGraphNodePtr &node : current->nodes()) {
        if (node->isInput())
            inputIds.insert(node->nodeId());
    }

    // Validation passed, so there is an order and every function exists.
    const std::vector<TesselFunctionGraphNodePtr> order
        = current->topologicallySortedNodes().value_or(std::vector<TesselFunctionGraphNodePtr>());
    // Carries the data through the run: a node's result is stored under its id, and later nodes
    // fetch it by the source id of their edge. No entry means that the node produced nothing.
    QHash<QString, TesselObjectPtr> produced;
    TesselObjectPtr result;
    for (const TesselFunctionGraphNodePtr &node : order) {
        const QString &nodeId = node->nodeId();
        if (node->isInput()) {
            if (fanOut.value(nodeId) == 0)
                continue;
            // An id that isn't bound and one bound to null both come back as null and fail alike.
            TesselObjectPtr external = externalInputs.value(nodeId);
            if (!external)
                return TesselFunctionGraphRunResult::failure(
                    QStringLiteral("input slot '%1' is neither connected nor bound").arg(nodeId));
            produced.insert(nodeId, external);
            continue;
        }

        FunctionPtr function;
        SlotList slotList;
        if (!node->isOutput() && !node->isSubgraph()) {
            // If this throws, slotList stays empty, no inputs are fetched and the node is skipped
            // at the null check below. The run fails only if a later node needs its product.
            try {
                function = TesselFunctionRegistry::makeFunctionNamed(node->functionClassName());
                if (function)
                    slotList = slotsOfFunction(*function);
            } catch (const std::exception &exception) {
                // The context is optional; without one the message is dropped and the run
                // continues.
                if (context)
                    context->reportError(
                        QStringLiteral("%1: %2").arg(node->functionClassName(), QString::fromUtf8(exception.what())));
                function = nullptr;
            } catch (...) {
                if (context)
                    context->reportError(QStringLiteral("%1: unknown exception").arg(node->functionClassName()));
                function = nullptr;
            }
        } else {
            slotList = slotsOfNode(node).value_or(SlotList());
        }

        std::vector<std::pair<QString, TesselObjectPtr>> slotObjects;
        for (const TesselGraphSlot &slot : slotList) {
            const QString text = slotText(nodeId, slot.purpose);
            const TesselFunctionGraphEdge *edge = edgeIntoSlot.value(text);
            const QString sourceId = edge ? edge->fromNodeId() : QString();
            const TesselObjectPtr product = edge ? produced.value(sourceId) : nullptr;
            // The failure surfaces at the consumer: if "a" threw and "b" reads it through "Mask",
            // the context has the exception and the result says that 'a' produced no output for
            // the edge into 'b/Mask'.
            if (!product)
                return TesselFunctionGraphRunResult::failure(
                    QStringLiteral("node '%1' produced no output for the edge into '%2'").arg(sourceId, text));
            // A product shared by several edges, or an object from outside, goes on as a copy, so that
            // functions that change their input in place never change what another node or the caller holds.
            const bool handOn = fanOut.value(sourceId) == 1 && !inputIds.contains(sourceId);
            // An object handed on as is also stays in `produced`, so outputsByNodeId shares it
            // with the node that took it.
            slotObjects.emplace_back(slot.purpose, handOn ? product : product->copy());
        }

        if (node->isOutput()) {
            // The Output adds nothing to `produced`, so its object is returned as the run's output
            // and not listed under its id.
            for (const auto &[purpose, object] : slotObjects) {
                if (purpose == TesselFunctionGraphOutputPurpose)
                    result = object;
            }
            continue;
        }

        if (node->isSubgraph()) {
            QHash<QString, TesselObjectPtr> nestedInputs;
            for (const auto &[purpose, object] : slotObjects)
                nestedInputs.insert(purpose, object);
            // To the nested run these objects come from outside, so it copies them again before
            // its own functions see them.
            TesselFunctionGraphRunResult nested = runGraph(node->subgraph(), context, nestedInputs);
            // A failed subgraph ends the whole run, unlike a throwing function, which merely
            // leaves no product.
            if (!nested.succeeded())
                return TesselFunctionGraphRunResult::failure(
                    QStringLiteral("subgraph node '%1': %2").arg(nodeId, *nested.error()));
            if (nested.output())
                produced.insert(nodeId, nested.output());
            continue;
        }

        if (!function)
            continue;
        // Functions may come from plug-ins: whatever escapes them must not end the run.
        try {
            // Context, parameters and inputs must be in place before perform(), which takes no
            // arguments and leaves its result in output().
            function->setContext(context);
            const TCDictionary &parameters = node->parameters();
            for (const TCDictionaryEntry &entry : parameters)
                function->setValueForKey(entry.value, entry.key.string());
            for (const auto &[purpose, object] : slotObjects)
                function->setInputObject(object, purpose);
            function->perform();
            if (function->output())
                produced.insert(nodeId, function->output());
        } catch (const std::exception &exception) {
            if (context)
                context->reportError(
                    QStringLiteral("%1: %2").arg(function->className(), QString::fromUtf8(exception.what())));
        } catch (...) {
            if (context)
                context->reportError(QStringLiteral("%1: unknown exception").arg(function->className()));
        }
    }

    // Inputs went into `produced` so that edges could read them like other products; they are the
    // caller's own objects and are filtered out here.
    QHash<QString, TesselObjectPtr> outputs;
    for (auto it = produced.cbegin(); it != produced.cend(); ++it) {
        if (!inputIds.contains(it.key()))
            outputs.insert(it.key(), it.value());
    }
    // Also reached when a function threw but no later node needed its product, so success doesn't
    // mean that every function ran through.
    return TesselFunctionGraphRunResult::successWithOutput(result, outputs);
}
