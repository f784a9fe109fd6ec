/*
 * Builds, checks, orders and stores graphs of functions joined by edges. Nodes are immutable and
 * made by factories; a graph holds them in a list and its edges refer to them by id, so lookups,
 * sorting and validation work on id text. A loaded file passes through the property-list reader
 * into `graphFromXMLDictionary`, which migrates old names but accepts graphs with structural
 * faults; `validationError` finds those, and it establishes unique ids and known endpoints before
 * it relies on the topological sort. Saving takes the reverse path through `xmlDictionary`.
 * Subgraph nodes make reading, writing and validation recursive.
 */
#include "TesselFunctionGraph.h"

#include "TesselPluginAPI/Registries/TesselFunctionRegistry.h"

#include <TesselCore/TCFiles.h>

#include <QtCore/QFileInfo>
#include <QtCore/QSet>

#include <deque>

// The three markers sit in a node's function name, and `isInput` and `isOutput` compare against
// them. The dictionary form of such nodes stores a `kind` or `subgraph` entry instead of the
// marker.
const QString TesselFunctionGraphSubgraphMarker = QStringLiteral("@subgraph");
const QString TesselFunctionGraphOutputPurpose = QStringLiteral("result");
const QString TesselFunctionGraphInputMarker = QStringLiteral("@input");
const QString TesselFunctionGraphOutputMarker = QStringLiteral("@output");

namespace {

/// Graph files are small; anything near this is no graph.
constexpr qint64 maximumGraphFileBytes = 64 * 1024 * 1024;

} // namespace

// -------------------------------------------------------------------------------------------------
// Nodes

TesselFunctionGraphNode::TesselFunctionGraphNode(ConstructionKey, const QString &nodeId,
    const QString &functionClassName, const TCDictionary &parameters, const TesselFunctionGraphPtr &subgraph,
    const QString &inputName)
    : m_nodeId(nodeId)
    , m_functionClassName(functionClassName)
    , m_parameters(parameters)
    , m_subgraph(subgraph)
    , m_inputName(inputName)
{ }

TesselFunctionGraphNodePtr TesselFunctionGraphNode::nodeWithId(
    const QString &nodeId, const QString &functionClassName, const std::optional<TCDictionary> &parameters)
{
    return std::make_shared<const TesselFunctionGraphNode>(
        ConstructionKey(), nodeId, functionClassName, parameters.value_or(TCDictionary()), nullptr, QString());
}

TesselFunctionGraphNodePtr TesselFunctionGraphNode::nodeWithId(
    const QString &nodeId, const TesselFunctionGraphPtr &subgraph)
{
    // `isSubgraph` tests the pointer, not this marker, so the subgraph passed in has to be
    // non-null for the node to be treated as one.
    return std::make_shared<const TesselFunctionGraphNode>(
        ConstructionKey(), nodeId, TesselFunctionGraphSubgraphMarker, TCDictionary(), subgraph, QString());
}

TesselFunctionGraphNodePtr TesselFunctionGraphNode::inputNodeWithId(const QString &nodeId, const QString &name)
{
    return std::make_shared<const TesselFunctionGraphNode>(
        ConstructionKey(), nodeId, TesselFunctionGraphInputMarker, TCDictionary(), nullptr, name);
}

TesselFunctionGraphNodePtr TesselFunctionGraphNode::outputNodeWithId(const QString &nodeId)
{
    return std::make_shared<const TesselFunctionGraphNode>(
        ConstructionKey(), nodeId, TesselFunctionGraphOutputMarker, TCDictionary(), nullptr, QString());
}

// -------------------------------------------------------------------------------------------------
// Graph

TesselFunctionGraph::TesselFunctionGraph(
    std::vector<TesselFunctionGraphNodePtr> nodes, std::vector<TesselFunctionGraphEdge> edges)
    : m_nodes(std::move(nodes))
    , m_edges(std::move(edges))
{ }

TesselFunctionGraphNodePtr TesselFunctionGraph::nodeWithId(const QString &nodeId) const
{
    for (const TesselFunctionGraphNodePtr &node : m_nodes) {
        if (node->nodeId() == nodeId)
            return node;
    }
    return nullptr;
}

bool TesselFunctionGraph::hasInputOutputNodes() const
{
    for (const TesselFunctionGraphNodePtr &node : m_nodes) {
        if (node->isInput() || node->isOutput())
            return true;
    }
    return false;
}

std::optional<std::vector<TesselFunctionGraphNodePtr>> TesselFunctionGraph::topologicallySortedNodes() const
{
    struct Entry
    {
        int inDegree = 0;
        std::vector<QString> successors;
    };
    QHash<QString, Entry> entries;
    // Entries are keyed by id, so the count below needs unique ids; `validationError` checks for
    // duplicates before it sorts.
    for (const TesselFunctionGraphNodePtr &node : m_nodes)
        entries.insert(node->nodeId(), Entry());
    for (const TesselFunctionGraphEdge &edge : m_edges) {
        auto target = entries.find(edge.toNodeId());
        auto source = entries.find(edge.fromNodeId());
        if (target == entries.end() || source == entries.end())
            return std::nullopt;
        // Two edges between the same pair raise the count by 2 and list the successor twice, so
        // the countdown below still ends at 0.
        ++target->inDegree;
        source->successors.push_back(edge.toNodeId());
    }

    std::deque<QString> queue;
    for (const TesselFunctionGraphNodePtr &node : m_nodes) {
        if (entries.value(node->nodeId()).inDegree == 0)
            queue.push_back(node->nodeId());
    }
    std::vector<TesselFunctionGraphNodePtr> sorted;
    sorted.reserve(m_nodes.size());
    while (!queue.empty()) {
        const QString id = queue.front();
        queue.pop_front();
        sorted.push_back(nodeWithId(id));
        // Successors were checked to be keys above, so the `entries[successor]` lookup inserts
        // nothing and the list being walked stays in place.
        for (const QString &successor : entries[id].successors) {
            Entry &next = entries[successor];
            // A node joins the queue when its last incoming edge is used up. With A to B, A to C,
            // B to D and C to D, D starts at 2, drops to 1 after B and to 0 after C, giving A, B,
            // C, D.
            if (--next.inDegree == 0)
                queue.push_back(successor);
        }
    }
    // Nodes on a cycle, and those behind it, keep a count above 0 and stay out of the list, so a
    // shorter list reveals the cycle.
    if (sorted.size() != m_nodes.size())
        return std::nullopt;
    return sorted;
}

// Checks run from simple to dependent: ids first, then the edges that refer to them, then the
// cycle test, then the Input and Output rules. Reordering them would change which fault is
// reported and let later checks run on ids that have not been verified.
std::optional<QString> TesselFunctionGraph::validationError() const
{
    QSet<QString> ids;
    for (const TesselFunctionGraphNodePtr &node : m_nodes) {
        if (node->nodeId().isEmpty())
            return QStringLiteral("a node has an empty id");
        // A nested fault is prefixed with the node that holds it, level by level, as in "subgraph
        // node 'a': subgraph node 'b': the graph has a cycle".
        if (node->isSubgraph()) {
            if (std::optional<QString> nested = node->subgraph()->validationError())
                return QStringLiteral("subgraph node '%1': %2").arg(node->nodeId(), *nested);
        } else if (node->functionClassName().isEmpty()) {
            return QStringLiteral("node '%1' has no function class name").arg(node->nodeId());
        }
        if (ids.contains(node->nodeId()))
            return QStringLiteral("duplicate node id '%1'").arg(node->nodeId());
        ids.insert(node->nodeId());
    }

    QSet<QString> fedSlots;
    for (const TesselFunctionGraphEdge &edge : m_edges) {
        if (!ids.contains(edge.fromNodeId()))
            return QStringLiteral("edge from unknown node '%1'").arg(edge.fromNodeId());
        if (!ids.contains(edge.toNodeId()))
            return QStringLiteral("edge to unknown node '%1'").arg(edge.toNodeId());
        if (edge.toPurpose().isEmpty())
            return QStringLiteral("edge into '%1' has no purpose").arg(edge.toNodeId());
        if (edge.fromNodeId() == edge.toNodeId())
            return QStringLiteral("node '%1' is wired to itself").arg(edge.toNodeId());
        const QString slot = edge.targetSlotText();
        // A slot takes one wire, while a node's output may feed many slots. Edges A to C and B to
        // C clash if both have purpose "x", since both give "C/x"; purposes "x" and "y" pass.
        if (fedSlots.contains(slot))
            return QStringLiteral("two edges feed '%1'").arg(slot);
        fedSlots.insert(slot);
    }

    if (!m_outputNodeId.isNull() && !ids.contains(m_outputNodeId))
        return QStringLiteral("outputNodeId '%1' names no node").arg(m_outputNodeId);
    // Ids are unique and both ends of the edges are known by now, so a failed sort can mean
    // nothing but a cycle.
    if (!m_nodes.empty() && !topologicallySortedNodes())
        return QStringLiteral("the graph has a cycle");
    // A graph with neither Inputs nor an Output skips these rules, which lets the older form with
    // `outputNodeId` pass.
    if (hasInputOutputNodes())
        return inputOutputValidationError();
    return std::nullopt;
}

std::optional<QString> TesselFunctionGraph::inputOutputValidationError() const
{
    const QString exactlyOneOutput = QStringLiteral("A graph has exactly one Output.");
    std::vector<TesselFunctionGraphNodePtr> inputs;
    TesselFunctionGraphNodePtr output;
    for (const TesselFunctionGraphNodePtr &node : m_nodes) {
        if (node->isInput()) {
            inputs.push_back(node);
        } else if (node->isOutput()) {
            if (output)
                return exactlyOneOutput;
            output = node;
        }
    }
    if (!output)
        return exactlyOneOutput;
    if (inputs.empty())
        return QStringLiteral("A graph needs an Input.");

    bool outputConnected = false;
    QSet<QString> feeding;
    for (const TesselFunctionGraphEdge &edge : m_edges) {
        // Null for an unknown node, which can occur when this check is called on its own; `output`
        // is non-null here, so a null target does not match it below.
        const TesselFunctionGraphNodePtr target = nodeWithId(edge.toNodeId());
        // The Output feeding anything is named first, even when what it feeds is an Input.
        if (edge.fromNodeId() == output->nodeId())
            return QStringLiteral("The Output can't feed anything: it is the graph's result.");
        if (target && target->isInput()) {
            const QString name = target->inputName().isNull() ? QStringLiteral("Input") : target->inputName();
            return QStringLiteral("\"%1\" can't take a connection: an Input only gives one.").arg(name);
        }
        if (target == output) {
            if (edge.toPurpose() != TesselFunctionGraphOutputPurpose)
                return QStringLiteral("the Output has no input '%1'").arg(edge.toPurpose());
            outputConnected = true;
        }
        feeding.insert(edge.fromNodeId());
    }
    if (m_edges.empty() || !outputConnected)
        return QStringLiteral("The Output isn't connected: connect the graph's result to it.");
    // A lone Input may stay unconnected; from two on, each has to feed something. With Inputs "A"
    // and "B" and edges leaving "A" alone, "B" is reported.
    if (inputs.size() >= 2) {
        for (const TesselFunctionGraphNodePtr &input : inputs) {
            if (!feeding.contains(input->nodeId())) {
                const QString name = input->inputName().isNull() ? QStringLiteral("Input") : input->inputName();
                return QStringLiteral("\"%1\" isn't connected: connect it or remove it.").arg(name);
            }
        }
    }
    return std::nullopt;
}

QStringList TesselFunctionGraph::exposedInputSlotsGivenPurposes(
    const QHash<QString, QStringList> &purposesByNodeId) const
{
    // Holds the same "node/purpose" text that is built for each slot below, so both places have to
    // keep one format. If node n offers a and b and an edge feeds "n/a", the result is "n/b".
    QSet<QString> fed;
    for (const TesselFunctionGraphEdge &edge : m_edges)
        fed.insert(edge.targetSlotText());
    QStringList exposed;
    for (const TesselFunctionGraphNodePtr &node : m_nodes) {
        auto purposes = purposesByNodeId.constFind(node->nodeId());
        if (purposes == purposesByNodeId.constEnd())
            continue;
        for (const QString &purpose : *purposes) {
            const QString slot = node->nodeId() + u'/' + purpose;
            if (!fed.contains(slot))
                exposed.append(slot);
        }
    }
    return exposed;
}

// -------------------------------------------------------------------------------------------------
// Dictionary form

TCDictionary TesselFunctionGraph::xmlDictionary() const
{
    // Arrays keep node and edge order, on which the sort order, the first fault reported and the
    // exposed slot order depend.
    TCArray nodes;
    nodes.reserve(static_cast<qsizetype>(m_nodes.size()));
    for (const TesselFunctionGraphNodePtr &node : m_nodes) {
        TCDictionary entry;
        entry.insert(TCKey(u"id"), TCValue(node->nodeId()));
        // The key written here tells the reader what sort of node it has: `graphFromXMLDictionary`
        // looks for `subgraph`, then `kind`, then `function`.
        if (node->isSubgraph()) {
            entry.insert(TCKey(u"subgraph"), TCValue(node->subgraph()->xmlDictionary()));
        } else if (node->isInput()) {
            entry.insert(TCKey(u"kind"), TCValue(QStringLiteral("input")));
            // A null name is stored as "Input", so it comes back from a round trip as that text
            // and no longer null.
            entry.insert(
                TCKey(u"name"), TCValue(node->inputName().isNull() ? QStringLiteral("Input") : node->inputName()));
        } else if (node->isOutput()) {
            entry.insert(TCKey(u"kind"), TCValue(QStringLiteral("output")));
        } else {
            entry.insert(TCKey(u"function"), TCValue(node->functionClassName()));
            entry.insert(TCKey(u"parameters"), TCValue(node->parameters()));
        }
        nodes.append(TCValue(std::move(entry)));
    }
    TCArray edges;
    edges.reserve(static_cast<qsizetype>(m_edges.size()));
    for (const TesselFunctionGraphEdge &edge : m_edges) {
        TCDictionary entry;
        entry.insert(TCKey(u"from"), TCValue(edge.fromNodeId()));
        entry.insert(TCKey(u"to"), TCValue(edge.toNodeId()));
        entry.insert(TCKey(u"purpose"), TCValue(edge.toPurpose()));
        edges.append(TCValue(std::move(entry)));
    }

    TCDictionary form;
    form.insert(TCKey(u"type"), TCValue(QStringLiteral("TesselFunctionGraph")));
    form.insert(TCKey(u"nodes"), TCValue(std::move(nodes)));
    form.insert(TCKey(u"edges"), TCValue(std::move(edges)));
    if (!m_name.isNull())
        form.insert(TCKey(u"name"), TCValue(m_name));
    if (!m_outputNodeId.isNull())
        form.insert(TCKey(u"outputNodeId"), TCValue(m_outputNodeId));
    return form;
}

std::shared_ptr<TesselFunctionGraph> TesselFunctionGraph::graphFromXMLDictionary(const TCValue &form)
{
    if (!form.isDictionary())
        return nullptr;
    const TCDictionary &dictionary = form.dictionary();
    const TCValue *type = dictionary.find(u"type");
    const TCValue *nodeEntries = dictionary.find(u"nodes");
    const TCValue *edgeEntries = dictionary.find(u"edges");
    // `type`, `nodes` and `edges` are required, even if the arrays are empty. A bad entry further
    // down refuses the whole form, so a caller does not get a partly read graph.
    if (!type || !type->isText() || type->textView() != u"TesselFunctionGraph" || !nodeEntries
        || !nodeEntries->isArray() || !edgeEntries || !edgeEntries->isArray())
        return nullptr;

    std::vector<TesselFunctionGraphNodePtr> nodes;
    nodes.reserve(static_cast<std::size_t>(nodeEntries->array().size()));
    for (const TCValue &entryValue : nodeEntries->array()) {
        if (!entryValue.isDictionary())
            return nullptr;
        const TCDictionary &entry = entryValue.dictionary();
        const TCValue *id = entry.find(u"id");
        if (!id || !id->isText())
            return nullptr;
        const QString nodeId = id->text();
        const TCValue kind = entry.value(u"kind");
        // A `subgraph` key wins over `kind` and `function`; a malformed nested graph fails the
        // outer one too.
        if (const TCValue *subgraph = entry.find(u"subgraph")) {
            std::shared_ptr<TesselFunctionGraph> nested = graphFromXMLDictionary(*subgraph);
            if (!nested)
                return nullptr;
            nodes.push_back(TesselFunctionGraphNode::nodeWithId(nodeId, TesselFunctionGraphPtr(std::move(nested))));
        } else if (kind.isText() && kind.textView() == u"input") {
            const TCValue name = entry.value(u"name");
            nodes.push_back(TesselFunctionGraphNode::inputNodeWithId(
                nodeId, name.isText() ? name.text() : QStringLiteral("Input")));
        } else if (kind.isText() && kind.textView() == u"output") {
            nodes.push_back(TesselFunctionGraphNode::outputNodeWithId(nodeId));
        } else {
            // An unrecognised `kind` ends up here as well and needs a `function`. `parameters` may
            // be absent, but anything other than a dictionary is refused.
            const TCValue *function = entry.find(u"function");
            const TCValue *parameters = entry.find(u"parameters");
            if (!function || !function->isText() || (parameters && !parameters->isDictionary()))
                return nullptr;
            const QString storedName = function->text();
            std::optional<TCDictionary> stored;
            if (parameters)
                stored = parameters->dictionary();
            // Parameters are migrated with the stored name, so that name is passed on unchanged
            // beside its own migration.
            nodes.push_back(
                TesselFunctionGraphNode::nodeWithId(nodeId, TesselFunctionRegistry::currentFunctionName(storedName),
                    TesselFunctionRegistry::currentParameters(stored, storedName)));
        }
    }

    // Purposes are migrated by the target's function, so nodes have to be read before edges. The
    // names kept here are the migrated ones, and for a duplicate id the first node counts, as in
    // `nodeWithId`.
    QHash<QString, QString> functionNames;
    for (const TesselFunctionGraphNodePtr &node : nodes) {
        if (!functionNames.contains(node->nodeId()))
            functionNames.insert(node->nodeId(), node->functionClassName());
    }

    std::vector<TesselFunctionGraphEdge> edges;
    edges.reserve(static_cast<std::size_t>(edgeEntries->array().size()));
    for (const TCValue &entryValue : edgeEntries->array()) {
        if (!entryValue.isDictionary())
            return nullptr;
        const TCDictionary &entry = entryValue.dictionary();
        const TCValue *from = entry.find(u"from");
        const TCValue *to = entry.find(u"to");
        const TCValue *purpose = entry.find(u"purpose");
        if (!from || !from->isText() || !to || !to->isText() || !purpose || !purpose->isText())
            return nullptr;
        QString toPurpose = purpose->text();
        auto target = functionNames.constFind(to->text());
        // An edge to an unknown id keeps its purpose and stays in the graph, where
        // `validationError` can report it.
        if (target != functionNames.constEnd())
            toPurpose = TesselFunctionRegistry::currentPurpose(toPurpose, *target);
        edges.push_back(TesselFunctionGraphEdge::edgeFromNodeId(from->text(), to->text(), toPurpose));
    }

    auto graph = std::make_shared<TesselFunctionGraph>(std::move(nodes), std::move(edges));
    const TCValue name = dictionary.value(u"name");
    // A `name` or `outputNodeId` that is not text is ignored and stays null, unlike a bad node or
    // edge.
    if (name.isText())
        graph->setName(name.text());
    const TCValue outputNodeId = dictionary.value(u"outputNodeId");
    if (outputNodeId.isText())
        graph->setOutputNodeId(outputNodeId.text());
    return graph;
}

// -------------------------------------------------------------------------------------------------
// Files

QString TesselFunctionGraph::errorDomain()
{
    return QStringLiteral("de.dravolt.tessel.functionGraph");
}

QByteArray TesselFunctionGraph::propertyListData(TCPropertyListFormat format, TesselError *error) const
{
    return TCPropertyList::write(TCValue(xmlDictionary()), format, error);
}

bool TesselFunctionGraph::writeToFile(const QString &path, TCPropertyListFormat format, TesselError *error) const
{
    const QByteArray bytes = propertyListData(format, error);
    // Empty bytes count as failure, and returning here leaves a file already at `path` untouched.
    if (bytes.isEmpty())
        return false;
    return TCWriteFileAtomically(path, bytes, error);
}

std::shared_ptr<TesselFunctionGraph> TesselFunctionGraph::graphFromFile(const QString &path, TesselError *error)
{
    QByteArray bytes;
    if (!TCReadRegularFile(path, maximumGraphFileBytes, &bytes, error))
        return nullptr;
    const QString fileName = QFileInfo(path).fileName();
    // Kept apart from `error` so that a failed read is noticed even if the caller passes null, and
    // so that its domain, code and message can go into the wrapping error.
    TesselError readError;
    const TCValue form = TCPropertyList::read(bytes, &readError);
    if (readError.isSet()) {
        if (error) {
            *error = TesselError(readError.domain(), readError.code(),
                QStringLiteral("The function graph file \"%1\" is damaged: %2").arg(fileName, readError.message()),
                readError);
        }
        return nullptr;
    }
    std::shared_ptr<TesselFunctionGraph> graph = graphFromXMLDictionary(form);
    // The bytes parsed, so the fault lies in the content; this gets the graph's own domain with
    // code 1, whereas damaged data keeps the reader's domain and code.
    if (!graph) {
        TesselError::set(
            error, errorDomain(), 1, QStringLiteral("The file \"%1\" holds no function graph.").arg(fileName));
    }
    return graph;
}
