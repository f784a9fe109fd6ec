/*
 * Holds a function graph while it is edited: its nodes and edges, their places on the canvas, and
 * the verdict on whether it can run. An edit changes the lists, bumps a revision through
 * structureChanged() or layoutChanged(), has revalidate() judge the new structure where needed,
 * and then emits nodesChanged or edgesChanged. The revisions key the caches of buildGraph() and
 * stateText(), so a change made without a bump would leave old results in use. isSaved() compares
 * a canonical text of graph and layout with the one recorded by save() or load().
 */
#include "TesselApp/Functions/FunctionGraphEditor.h"

#include "TesselApp/Functions/FunctionGraphLayout.h"
#include "TesselApp/Functions/FunctionGraphLibrary.h"

#include <TesselCore/ObjectModel/TesselObjectKinds.h>
#include <TesselCore/TCNumberFormatting.h>
#include <TesselPluginAPI/Functions/Function.h>
#include <TesselPluginAPI/Graphs/TesselFunctionGraphRunner.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>

#include <QtCore/QFileInfo>

#include <algorithm>
#include <set>

namespace {

const QString inputBase = QStringLiteral("Input");
const QString outputID = QStringLiteral("Output");
const QString objectType = QStringLiteral("TesselObject");

void appendQuoted(QString &out, QStringView text)
{
    // Quotes and backslashes are escaped so that different content can't give the same text.
    // Unescaped, an array holding the single text a","b would read just like an array of the two
    // texts a and b.
    out += u'"';
    if (!text.contains(u'"') && !text.contains(u'\\')) {
        out += text;
    } else {
        for (const QChar c : text) {
            if (c == u'"' || c == u'\\')
                out += u'\\';
            out += c;
        }
    }
    out += u'"';
}

/// Keys sorted at every level, integers and reals told apart, reals in their shortest exact form:
/// equal content gives equal text.
void appendCanonical(QString &out, const TCValue &value)
{
    // The scalar types other than text start with a letter of their own and text starts with a
    // quote, so the integer 1 (i1) and the text "1" stay distinct.
    switch (value.type()) {
    case TCValueType::Null:
        out += u'n';
        break;
    case TCValueType::Boolean:
        out += value.boolValue() ? u'T' : u'F';
        break;
    case TCValueType::Integer:
        out += u'i';
        out += value.isUnsignedInteger() ? QString::number(value.unsignedIntegerValue())
                                         : QString::number(value.integerValue());
        break;
    case TCValueType::Real: {
        char digits[TCShortestDoubleMaxLength];
        const char *end = TCFormatDoubleTo(digits, digits + sizeof digits, value.realValue());
        out += u'r';
        out += QLatin1StringView(digits, end - digits);
        break;
    }
    case TCValueType::Text:
        appendQuoted(out, value.textView());
        break;
    case TCValueType::Date:
        out += u'd';
        out += value.dateTime().toString(Qt::ISODateWithMs);
        break;
    case TCValueType::Data:
        out += u'x';
        out += QLatin1StringView(value.data().toHex());
        break;
    case TCValueType::Array: {
        out += u'[';
        bool first = true;
        for (const TCValue &element : value.array()) {
            if (!first)
                out += u',';
            first = false;
            appendCanonical(out, element);
        }
        out += u']';
        break;
    }
    case TCValueType::Dictionary: {
        const TCDictionary &dictionary = value.dictionary();
        // Dictionaries of up to 16 keys are sorted in this stack array, larger ones in the vector.
        // Both are local, so the recursive call for a nested dictionary can't disturb the order in
        // use here.
        qsizetype order[16];
        std::vector<qsizetype> large;
        const qsizetype count = dictionary.size();
        qsizetype *indices = order;
        if (count > qsizetype(std::size(order))) {
            large.resize(size_t(count));
            indices = large.data();
        }
        for (qsizetype index = 0; index < count; ++index)
            indices[index] = index;
        // Positions are sorted, not entries, so the dictionary stays as it is. With b = 1 and a =
        // true the indices become 1, 0 and the text is {"a":T,"b":i1}.
        std::sort(indices, indices + count,
            [&](qsizetype a, qsizetype b) { return dictionary.keyAt(a).view() < dictionary.keyAt(b).view(); });
        out += u'{';
        for (qsizetype position = 0; position < count; ++position) {
            if (position > 0)
                out += u',';
            appendQuoted(out, dictionary.keyAt(indices[position]).view());
            out += u':';
            appendCanonical(out, dictionary.valueAt(indices[position]));
        }
        out += u'}';
        break;
    }
    }
}

/// Never null, so the built graph carries an empty name as a name.
QString nonNull(const QString &text)
{
    // Qt's == takes a null string and an empty one as equal; isNull() is what tells them apart.
    return text.isNull() ? QString::fromUtf8("") : text;
}

QList<FunctionGraphEditor::Port> portsOfFunction(const Function &function)
{
    // The purpose serves twice, as the key that edges refer to and as the label. For a nested
    // graph, portsOfGraph() has separate values for the two.
    QList<FunctionGraphEditor::Port> ports;
    for (const TesselInputDescriptor &input : function.inputDescriptors())
        ports.append({input.purpose(), input.purpose(), input.type()});
    return ports;
}

QList<FunctionGraphEditor::Port> portsOfGraph(const TesselFunctionGraphPtr &graph)
{
    // A graph whose exposed inputs can't be determined gets no ports, so nothing can be connected
    // to its node.
    QList<FunctionGraphEditor::Port> ports;
    if (const auto exposed = TesselFunctionGraphRunner::exposedInputDescriptorsForGraph(graph))
        for (const TesselExposedGraphInput &input : *exposed)
            ports.append({input.slot, input.name, input.type});
    return ports;
}

FunctionGraphEditor::Node outputNode(const QPointF &position)
{
    // The id given here is the one for a new graph. applyLoaded() overwrites it with the stored
    // id, since the stored edges refer to that.
    FunctionGraphEditor::Node node;
    node.id = outputID;
    node.functionName = outputID;
    node.position = position;
    node.inputDescriptors = {{TesselFunctionGraphOutputPurpose, TesselFunctionGraphOutputPurpose, objectType}};
    node.kind = FunctionGraphEditor::Node::Kind::output;
    return node;
}

FunctionGraphEditor::Node inputNode(const QString &id, const QString &name, const QPointF &position)
{
    FunctionGraphEditor::Node node;
    node.id = id;
    node.functionName = name;
    node.position = position;
    node.outputType = objectType;
    node.kind = FunctionGraphEditor::Node::Kind::input;
    return node;
}

QPointF outputTarget(const QSizeF &viewport)
{
    // Node positions are centres, so half the box is taken off along with the margin. The box's
    // right and bottom edges then lie one margin inside the viewport.
    return {viewport.width() - FunctionGraphLayout::margin - FunctionGraphLayout::outputBox.width() / 2,
        viewport.height() - FunctionGraphLayout::margin - FunctionGraphLayout::outputBox.height() / 2};
}

QRectF centred(const QPointF &centre, const QSizeF &size)
{
    return {centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height()};
}

} // namespace

QSizeF FunctionGraphEditor::estimatedSize(const Node &node)
{
    // Stands in for a card that has no measured frame yet. A function with two inputs and three
    // parameters comes to 18 + (10 + 30) + (7 + 54.75) + 23 = 142.75. An input card, with neither
    // ports nor parameters, comes to 41. A function without inputs is still given one row.
    double height = 18;
    if (node.kind != Node::Kind::input)
        height += 10 + 15 * double(std::max<qsizetype>(1, node.inputDescriptors.size()));
    if (!node.parameterSchema.empty())
        height += 7 + 18.25 * double(node.parameterSchema.size());
    if (node.kind != Node::Kind::output)
        height += 23;
    return {cardWidth, height};
}

QString FunctionGraphEditor::untitledName()
{
    return QStringLiteral("Untitled Graph");
}

// A null library selects the shared one. The starting nodes must be in place before the draft is
// taken, because that draft is the text of the untouched graph.
FunctionGraphEditor::FunctionGraphEditor(std::shared_ptr<FunctionGraphLibrary> library, QObject *parent)
    : QObject(parent)
    , m_graphName(untitledName())
    , m_library(library ? std::move(library) : FunctionGraphLibrary::shared())
{
    m_nodes = startingNodes(m_viewport);
    m_unchangedDraft = draft();
}

FunctionGraphEditor::~FunctionGraphEditor() = default;

QList<FunctionGraphEditor::Node> FunctionGraphEditor::startingNodes(const QSizeF &viewport) const
{
    // This already has an input, so the first one added by addInputNode() gets the id "Input_2"
    // and the name "Input 2".
    return {inputNode(inputBase + QStringLiteral("_1"), inputBase, FunctionGraphLayout::firstInputCentre),
        outputNode(outputTarget(viewport))};
}

// MARK: Published state

namespace {

/// Stores the value; whether it differed.
template <typename T> bool assign(T &field, const T &value)
{
    // The setters emit on a true result, so a listener that writes back the value it was just told
    // of starts no further round of signals.
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

void FunctionGraphEditor::setSelectedEdgeID(const std::optional<QString> &id)
{
    if (assign(m_selectedEdgeID, id))
        emit selectedEdgeIDChanged();
}

void FunctionGraphEditor::setPendingConnection(const std::optional<PendingConnection> &connection)
{
    if (assign(m_pendingConnection, connection))
        emit pendingConnectionChanged();
}

void FunctionGraphEditor::setPortFrames(const QHash<QString, QRectF> &frames)
{
    if (assign(m_portFrames, frames))
        emit portFramesChanged();
}

void FunctionGraphEditor::setGraphName(const QString &name)
{
    const QString named = nonNull(name);
    // Since == can't tell null from empty, the second test is what lets an empty name replace a
    // null one.
    if (named == m_graphName && !m_graphName.isNull())
        return;
    // The name is part of the built graph and so of its text. It therefore counts as a structural
    // change and must be stored before the revision is bumped.
    m_graphName = named;
    structureChanged();
    emit graphNameChanged();
}

void FunctionGraphEditor::setValidationError(const std::optional<QString> &error)
{
    if (assign(m_validationError, error))
        emit validationErrorChanged();
}

void FunctionGraphEditor::setCurrentGraphID(const std::optional<QString> &id)
{
    if (assign(m_currentGraphID, id))
        emit currentGraphIDChanged();
}

void FunctionGraphEditor::setSavedSignature(const std::optional<QString> &signature)
{
    if (assign(m_savedSignature, signature))
        emit savedSignatureChanged();
}

void FunctionGraphEditor::setFailure(const std::optional<QString> &failure)
{
    if (assign(m_failure, failure))
        emit failureChanged();
}

void FunctionGraphEditor::structureChanged()
{
    // Makes buildGraph() and both state texts out of date. Call it after the lists have changed
    // and before revalidate(), which would otherwise judge the graph cached for the previous
    // revision. The message of a failed save or export goes too, as it spoke of the state before
    // this edit.
    ++m_structureRevision;
    setFailure(std::nullopt);
}

void FunctionGraphEditor::layoutChanged()
{
    // For changes of position alone: the built graph and its text stay valid, and just the layout
    // part of the state texts is made anew.
    ++m_layoutRevision;
    setFailure(std::nullopt);
}

// MARK: Questions

bool FunctionGraphEditor::hasFunctions() const
{
    // Nodes that hold a nested graph have the function kind too, so a graph made up of those alone
    // counts as having functions.
    return std::any_of(
        m_nodes.cbegin(), m_nodes.cend(), [](const Node &node) { return node.kind == Node::Kind::function; });
}

std::optional<FunctionGraphEditor::Node> FunctionGraphEditor::node(const QString &id) const
{
    for (const Node &node : m_nodes)
        if (node.id == id)
            return node;
    return std::nullopt;
}

std::optional<QRectF> FunctionGraphEditor::nodeFrame(const QString &id) const
{
    // The one hash holds the frames of whole cards, under nodeKey(), and those of input ports,
    // under keys that inputPort() takes apart.
    const auto frame = m_portFrames.constFind(nodeKey(id));
    if (frame == m_portFrames.cend())
        return std::nullopt;
    return *frame;
}

QRectF FunctionGraphEditor::placementRect(const Node &node) const
{
    const std::optional<QRectF> frame = nodeFrame(node.id);
    // Just the size comes from the measured frame. The place comes from the node, which may have
    // moved since the frame was measured.
    return centred(node.position, frame ? frame->size() : estimatedSize(node));
}

// Gives the lowest free number from 1 up, so an id is used again once its node has gone: with
// Input_1 and Input_3 present the next is Input_2. Ids whose rest is no integer are passed over;
// for the base "Sets", "Sets_Union_1" leaves "Union_1" and takes no number.
QString FunctionGraphEditor::nextNodeID(const QString &base) const
{
    const QString prefix = base + u'_';
    std::set<qint64> taken;
    for (const Node &node : m_nodes) {
        if (!node.id.startsWith(prefix))
            continue;
        const QStringView rest = QStringView(node.id).mid(prefix.size());
        if (rest.isEmpty())
            continue;
        if (const std::optional<qint64> number = TCParseStrictInteger(rest))
            taken.insert(*number);
    }
    qint64 number = 1;
    while (taken.count(number) != 0)
        ++number;
    return prefix + QString::number(number);
}

// Judges the two ends of a connection and nothing else. Whether the graph as a whole still runs is
// for revalidate() to say, after connect() has put the edge in.
bool FunctionGraphEditor::isCompatible(
    const QString &fromNodeID, const QString &toNodeID, const QString &toPurpose) const
{
    if (fromNodeID == toNodeID)
        return false;
    const std::optional<Node> source = node(fromNodeID);
    const std::optional<Node> target = node(toNodeID);
    if (!source || !target)
        return false;
    const auto port = std::find_if(target->inputDescriptors.cbegin(), target->inputDescriptors.cend(),
        [&](const Port &port) { return port.purpose == toPurpose; });
    if (port == target->inputDescriptors.cend())
        return false;
    // The type names are not compared when either end is the graph's own boundary: the output
    // takes a result of whatever type, and an input node may feed whatever port.
    if (target->kind == Node::Kind::output || source->kind == Node::Kind::input)
        return true;
    if (source->outputType == port->type)
        return true;
    // Kinds are asked about their descent just when both are known. A type unknown to
    // TesselObjectKinds therefore fits by its exact name alone, through the test above.
    return TesselObjectKinds::isKnownKind(source->outputType) && TesselObjectKinds::isKnownKind(port->type)
        && TesselObjectKinds::kindDerivesFrom(source->outputType, port->type);
}

std::optional<FunctionGraphEditor::PortLocation> FunctionGraphEditor::inputPort(const QPointF &at) const
{
    static const QString marker = QStringLiteral("#in#");
    for (auto frame = m_portFrames.cbegin(); frame != m_portFrames.cend(); ++frame) {
        // Port keys have the form node id, "#in#", purpose. The marker test also keeps out the
        // card frames in the same hash, which would otherwise contain the point as well.
        if (!frame.key().contains(marker) || !frame.value().contains(at))
            continue;
        const QStringList parts = frame.key().split(marker);
        // An id or purpose that itself holds the marker splits into more than two parts and is
        // passed over, as its two halves can't be told apart.
        if (parts.size() == 2)
            return PortLocation{parts[0], parts[1]};
    }
    return std::nullopt;
}

QSizeF FunctionGraphEditor::contentExtent(double padding) const
{
    double width = 0;
    double height = 0;
    for (const Node &node : m_nodes) {
        const std::optional<QRectF> frame = nodeFrame(node.id);
        if (!frame)
            continue;
        // An output that follows the viewport is placed by the viewport's size, so padding after
        // it could push the extent beyond the very viewport it was fitted to. Nodes without a
        // measured frame add nothing, and with no frames at all the extent is 0 by 0.
        const double room = node.kind == Node::Kind::output && m_outputFollowsViewport ? 0 : padding;
        width = std::max(width, frame->right() + room);
        height = std::max(height, frame->bottom() + room);
    }
    return {width, height};
}

// MARK: Edits

std::optional<QString> FunctionGraphEditor::addNode(const QString &functionName, const QPointF &at)
{
    // An unknown name ends here, before anything has changed, so a failed call emits no signal.
    const FunctionPtr function = TesselFunctionRegistry::makeFunctionNamed(functionName);
    if (!function)
        return std::nullopt;
    Node node;
    node.id = nextNodeID(functionName);
    node.functionName = functionName;
    node.position = at;
    node.parameterSchema = function->parameterSchema();
    // With the defaults filled in, the node starts out holding a value for each parameter in its
    // schema.
    for (const TesselParameter &parameter : node.parameterSchema)
        node.parameters.insert(TCKey(parameter.key()), parameter.defaultValue());
    node.inputDescriptors = portsOfFunction(*function);
    node.outputType = function->outputType();
    node.kind = Node::Kind::function;
    m_nodes.append(node);
    structureChanged();
    revalidate();
    emit nodesChanged();
    return node.id;
}

std::optional<QString> FunctionGraphEditor::addSubgraphNode(const QString &savedGraphID, const QPointF &at)
{
    // The graph being edited can't be put into itself. A graph without an id, not saved yet, has
    // nothing to compare.
    if (m_currentGraphID && savedGraphID == *m_currentGraphID)
        return std::nullopt;
    const std::optional<QString> path = m_library->graphPath(savedGraphID);
    if (!path)
        return std::nullopt;
    const std::optional<FunctionGraphLibrary::LoadedGraph> loaded = FunctionGraphLibrary::loadContents(*path);
    if (!loaded)
        return std::nullopt;
    const QString name = loaded->graph->name().isNull() ? savedGraphID : loaded->graph->name();
    Node node;
    node.id = nextNodeID(name);
    node.functionName = name;
    node.position = at;
    // The node keeps the graph as it was read just now; saving that graph again later does not
    // change this node.
    node.subgraph = loaded->graph;
    node.inputDescriptors = portsOfGraph(node.subgraph);
    node.outputType = objectType;
    node.kind = Node::Kind::function;
    m_nodes.append(node);
    structureChanged();
    revalidate();
    emit nodesChanged();
    return node.id;
}

QString FunctionGraphEditor::addInputNode()
{
    QList<QPointF> inputs;
    QSet<QString> names;
    QList<QRectF> occupied;
    for (const Node &node : std::as_const(m_nodes)) {
        if (node.kind == Node::Kind::input) {
            inputs.append(node.position);
            names.insert(node.functionName);
        }
        // Output and function cards count as occupied too, so the layout is told of each card and
        // not just of the inputs.
        occupied.append(placementRect(node));
    }
    QString name = inputBase;
    // Numbering starts at 2 as soon as there is an input, whatever it is called. Beside "Input"
    // the new one is "Input 2"; beside "Input 2" alone it is "Input 3". The loop ends because the
    // names in use are finite.
    if (!inputs.isEmpty())
        for (int number = 2;; ++number) {
            name = inputBase + u' ' + QString::number(number);
            if (!names.contains(name))
                break;
        }
    Node node = inputNode(nextNodeID(inputBase), name, FunctionGraphLayout::nextInputPosition(inputs, occupied));
    m_nodes.append(node);
    structureChanged();
    revalidate();
    emit nodesChanged();
    return node.id;
}

bool FunctionGraphEditor::canRemoveNode(const QString &id) const
{
    const std::optional<Node> found = node(id);
    if (!found || found->kind == Node::Kind::output)
        return false;
    if (found->kind == Node::Kind::function)
        return true;
    // An input can go while another remains: with two inputs either may be removed, with one it
    // may not. The output is refused above.
    return std::count_if(m_nodes.cbegin(), m_nodes.cend(), [](const Node &node) {
        return node.kind == Node::Kind::input;
    }) > 1;
}

void FunctionGraphEditor::removeNode(const QString &id)
{
    if (!canRemoveNode(id))
        return;
    m_nodes.removeIf([&](const Node &node) { return node.id == id; });
    const qsizetype removed = m_edges.removeIf([&](const Edge &edge) { return edge.from == id || edge.to == id; });
    // The selected edge may have gone along with the node. Edges are removed first so that this
    // search sees the list that remains.
    if (m_selectedEdgeID && std::none_of(m_edges.cbegin(), m_edges.cend(), [&](const Edge &edge) {
            return edge.id() == *m_selectedEdgeID;
        }))
        setSelectedEdgeID(std::nullopt);
    structureChanged();
    revalidate();
    emit nodesChanged();
    if (removed > 0)
        emit edgesChanged();
}

void FunctionGraphEditor::moveNode(const QString &id, const QPointF &to)
{
    for (Node &node : m_nodes) {
        if (node.id != id)
            continue;
        // Moving the output by hand ends its following of the viewport. This comes before the test
        // for an unchanged position, so a move to the same spot pins it as well.
        if (node.kind == Node::Kind::output)
            m_outputFollowsViewport = false;
        if (node.position == to)
            return;
        node.position = to;
        layoutChanged();
        emit nodesChanged();
        return;
    }
}

void FunctionGraphEditor::setParameter(const QString &nodeID, const QString &key, const TCValue &value)
{
    for (Node &node : m_nodes) {
        if (node.id != nodeID)
            continue;
        // Storing a value the node already has still bumps the revision and emits, but the text
        // made from it comes out the same, so the draft does not count as changed.
        node.parameters.insert(TCKey(key), value);
        structureChanged();
        emit nodesChanged();
        return;
    }
}

bool FunctionGraphEditor::connect(const QString &from, const QString &to, const QString &toPurpose)
{
    if (!isCompatible(from, to, toPurpose))
        return false;
    // An input port holds one edge, so a new connection replaces the old one. Connecting the same
    // two ends again leaves one edge, not two.
    m_edges.removeIf([&](const Edge &edge) { return edge.to == to && edge.toPurpose == toPurpose; });
    m_edges.append(Edge{from, to, toPurpose});
    // The replaced edge may have been the selected one. The search runs with the new edge already
    // in the list.
    if (m_selectedEdgeID && std::none_of(m_edges.cbegin(), m_edges.cend(), [&](const Edge &edge) {
            return edge.id() == *m_selectedEdgeID;
        }))
        setSelectedEdgeID(std::nullopt);
    structureChanged();
    revalidate();
    emit edgesChanged();
    return true;
}

void FunctionGraphEditor::removeEdge(const QString &id)
{
    const qsizetype removed = m_edges.removeIf([&](const Edge &edge) { return edge.id() == id; });
    if (m_selectedEdgeID == id)
        setSelectedEdgeID(std::nullopt);
    // An id that matches no edge leaves the revision alone, so a failure message stays and the
    // cached graph remains in use.
    if (removed > 0)
        structureChanged();
    revalidate();
    if (removed > 0)
        emit edgesChanged();
}

void FunctionGraphEditor::setViewport(const QSizeF &size)
{
    // An empty or negative size is ignored, so m_viewport keeps the last usable one; newGraph()
    // and applyLoaded() place nodes by it. It is recorded even when the output no longer follows.
    if (size.width() <= 0 || size.height() <= 0 || size == m_viewport)
        return;
    m_viewport = size;
    if (!m_outputFollowsViewport)
        return;
    const auto output = std::find_if(
        m_nodes.begin(), m_nodes.end(), [](const Node &node) { return node.kind == Node::Kind::output; });
    if (output == m_nodes.end())
        return;
    const QPointF target = outputTarget(size);
    const QRectF box = centred(target, FunctionGraphLayout::outputBox);
    // If the card at its new place would overlap another, the output stays where it is. It goes on
    // following, so the next change of size tries again.
    for (const Node &other : std::as_const(m_nodes))
        if (other.kind != Node::Kind::output && box.intersects(placementRect(other)))
            return;
    if (output->position == target)
        return;
    output->position = target;
    // The following output takes no part in the draft: this is no edit.
    ++m_layoutRevision;
    emit nodesChanged();
}

void FunctionGraphEditor::keepNodesOnCanvas()
{
    bool changed = false;
    for (Node &node : m_nodes) {
        const std::optional<QRectF> frame = nodeFrame(node.id);
        if (!frame)
            continue;
        // Positions are centres, so half the card plus 8 keeps its left and top edges at 8 or
        // more. A card 200 by 100 centred at (50, 300) moves to (108, 300). Nothing holds it back
        // to the right or downwards, where the content may grow.
        const QPointF kept(
            std::max(node.position.x(), frame->width() / 2 + 8), std::max(node.position.y(), frame->height() / 2 + 8));
        if (kept != node.position) {
            node.position = kept;
            changed = true;
        }
    }
    if (changed) {
        layoutChanged();
        emit nodesChanged();
    }
}

// MARK: Judgement, building and saving

TesselFunctionGraphPtr FunctionGraphEditor::buildGraph() const
{
    // One graph object serves all callers until the structure changes, so validation, saving and
    // the state texts share one build. Moving a node does not come into it, since positions are
    // not part of the graph.
    if (m_built && m_builtRevision == m_structureRevision)
        return m_built;
    std::vector<TesselFunctionGraphNodePtr> nodes;
    nodes.reserve(static_cast<size_t>(m_nodes.size()));
    for (const Node &node : m_nodes) {
        switch (node.kind) {
        case Node::Kind::output:
            nodes.push_back(TesselFunctionGraphNode::outputNodeWithId(node.id));
            break;
        case Node::Kind::input:
            nodes.push_back(TesselFunctionGraphNode::inputNodeWithId(node.id, node.functionName));
            break;
        case Node::Kind::function:
            // A node with a nested graph carries that graph and no parameters; the others carry a
            // registered name with their values.
            nodes.push_back(node.subgraph
                    ? TesselFunctionGraphNode::nodeWithId(node.id, node.subgraph)
                    : TesselFunctionGraphNode::nodeWithId(node.id, node.functionName, node.parameters));
            break;
        }
    }
    std::vector<TesselFunctionGraphEdge> edges;
    edges.reserve(static_cast<size_t>(m_edges.size()));
    for (const Edge &edge : m_edges)
        edges.push_back(TesselFunctionGraphEdge::edgeFromNodeId(edge.from, edge.to, edge.toPurpose));
    auto graph = std::make_shared<TesselFunctionGraph>(std::move(nodes), std::move(edges));
    graph->setName(nonNull(m_graphName));
    m_built = std::move(graph);
    m_builtRevision = m_structureRevision;
    return m_built;
}

void FunctionGraphEditor::revalidate()
{
    // A graph with no functions yet gets no error, so an empty canvas shows no complaint. Saving
    // and exporting therefore test hasFunctions() as well as the error.
    if (!hasFunctions()) {
        setValidationError(std::nullopt);
        return;
    }
    if (const std::optional<QString> error = TesselFunctionGraphRunner::validationErrorForGraph(buildGraph())) {
        setValidationError(error);
        return;
    }
    // Reached once the runner has accepted the graph. A function whose result feeds nothing is
    // refused here, the first in node order being named: with A_1 feeding B_1 and B_1 feeding
    // nothing, the message names B_1.
    for (const Node &node : std::as_const(m_nodes)) {
        if (node.kind != Node::Kind::function)
            continue;
        if (std::none_of(m_edges.cbegin(), m_edges.cend(), [&](const Edge &edge) { return edge.from == node.id; })) {
            setValidationError(
                QStringLiteral("The result of \"%1\" goes nowhere: connect it, or remove the node.").arg(node.id));
            return;
        }
    }
    setValidationError(std::nullopt);
}

std::optional<QString> FunctionGraphEditor::whyNotSavable() const
{
    // The first reason that applies is given, so a nameless graph that is also invalid speaks of
    // its name. No value means it can be saved.
    if (m_graphName.trimmed().isEmpty())
        return QStringLiteral("It has no name.");
    if (!hasFunctions())
        return QStringLiteral("It has no Functions yet.");
    return m_validationError;
}

QHash<QString, QPointF> FunctionGraphEditor::layout() const
{
    QHash<QString, QPointF> positions;
    for (const Node &node : m_nodes)
        positions.insert(node.id, node.position);
    return positions;
}

QString FunctionGraphEditor::stateText(bool everyNode) const
{
    CachedText &cache = everyNode ? m_signature : m_draft;
    // A following output moves whenever the window is resized, so the draft leaves it out and a
    // resize does not look like an edit. The signature takes in the output's place in either case.
    const bool follows = m_outputFollowsViewport && !everyNode;
    // The following flag is compared besides the revisions because moveNode() can clear it without
    // bumping either. A structure revision of 0 is not taken as a hit, so at that revision the
    // text is made anew on each call.
    if (cache.structure == m_structureRevision && cache.layout == m_layoutRevision && cache.follows == follows
        && cache.structure != 0)
        return cache.text;
    // The graph part is shared by draft and signature and depends on structure alone. Dragging a
    // card rewrites the layout part without writing the graph out again.
    if (m_graphTextRevision != m_structureRevision) {
        const qsizetype before = m_graphText.size();
        m_graphText.clear();
        m_graphText.reserve(before);
        appendCanonical(m_graphText, TCValue(buildGraph()->xmlDictionary()));
        m_graphTextRevision = m_structureRevision;
    }
    std::vector<const Node *> placed;
    placed.reserve(static_cast<size_t>(m_nodes.size()));
    for (const Node &node : m_nodes)
        if (!(follows && node.kind == Node::Kind::output))
            placed.push_back(&node);
    // Sorting by id makes the text independent of the order in which the nodes were added or
    // stored.
    std::sort(placed.begin(), placed.end(), [](const Node *a, const Node *b) { return a->id < b->id; });
    QString text;
    text.reserve(m_graphText.size() + 48 * qsizetype(placed.size()) + 32);
    text += QStringLiteral("{\"graph\":");
    text += m_graphText;
    text += QStringLiteral(",\"layout\":{");
    bool first = true;
    for (const Node *node : placed) {
        if (!first)
            text += u',';
        first = false;
        appendQuoted(text, node->id);
        text += QStringLiteral(":{\"x\":");
        appendCanonical(text, TCValue(double(node->position.x())));
        text += QStringLiteral(",\"y\":");
        appendCanonical(text, TCValue(double(node->position.y())));
        text += u'}';
    }
    text += QStringLiteral("}}");
    cache = CachedText{m_structureRevision, m_layoutRevision, follows, text};
    return text;
}

QString FunctionGraphEditor::draft() const
{
    return stateText(false);
}

QString FunctionGraphEditor::signature() const
{
    // Empty for a graph that can't be saved, so callers must test for that before comparing or
    // recording the result, as isSaved() and load() do.
    if (!hasFunctions() || m_validationError)
        return {};
    return stateText(true);
}

bool FunctionGraphEditor::isSaved() const
{
    return m_currentGraphID && hasFunctions() && !m_validationError && m_savedSignature
        && signature() == *m_savedSignature;
}

bool FunctionGraphEditor::save()
{
    if (!hasFunctions() || m_validationError)
        return false;
    QString message;
    // With no current id this is a first save and the library answers with the id; otherwise the
    // id passed in says which graph is meant.
    const std::optional<QString> id = m_library->save(*buildGraph(), layout(), m_currentGraphID, &message);
    if (!id) {
        // Nothing is recorded as saved: the edits stay to be asked about.
        setFailure(QStringLiteral("Couldn't save the graph: ") + message);
        return false;
    }
    setCurrentGraphID(id);
    // Saving pins the output where it is. The flag is cleared before the draft is recorded, since
    // a draft taken while the output followed would lack its place and differ from the next one.
    m_outputFollowsViewport = false;
    setSavedSignature(signature());
    m_unchangedDraft = draft();
    setFailure(std::nullopt);
    return true;
}

// MARK: Replacing the graph

void FunctionGraphEditor::newGraph()
{
    // The members are set directly and the signals for name, nodes and edges held back to the end,
    // so those listeners find the new graph complete. The draft is taken after the flag, the name
    // and the revisions are set, as it depends on them.
    m_nodes = startingNodes(m_viewport);
    m_outputFollowsViewport = true;
    const bool hadEdges = !m_edges.isEmpty();
    m_edges.clear();
    setSelectedEdgeID(std::nullopt);
    setPendingConnection(std::nullopt);
    setCurrentGraphID(std::nullopt);
    m_graphName = untitledName();
    structureChanged();
    ++m_layoutRevision;
    setValidationError(std::nullopt);
    m_unchangedDraft = draft();
    emit graphNameChanged();
    emit nodesChanged();
    if (hadEdges)
        emit edgesChanged();
}

void FunctionGraphEditor::applyLoaded(
    const TesselFunctionGraph &graph, const QHash<QString, QPointF> &layout, const std::optional<QString> &savedID)
{
    m_graphName = graph.name().isNull() ? untitledName() : graph.name();
    setCurrentGraphID(savedID);
    setSelectedEdgeID(std::nullopt);
    setPendingConnection(std::nullopt);
    // A loaded output keeps its place on the canvas, even if the file gave it none and the layout
    // had to choose it.
    m_outputFollowsViewport = false;

    bool unregistered = false;
    QList<Node> nodes;
    for (const TesselFunctionGraphNodePtr &stored : graph.nodes()) {
        // The fallback (200, 200) holds for nodes without a stored place until the layout step
        // below has had its say.
        const QPointF position = layout.value(stored->nodeId(), QPointF(200, 200));
        if (stored->isInput()) {
            nodes.append(
                inputNode(stored->nodeId(), stored->inputName().isNull() ? inputBase : stored->inputName(), position));
            continue;
        }
        if (stored->isOutput()) {
            Node node = outputNode(position);
            node.id = stored->nodeId();
            nodes.append(node);
            continue;
        }
        Node node;
        node.id = stored->nodeId();
        node.position = position;
        node.kind = Node::Kind::function;
        node.outputType = objectType;
        if (stored->isSubgraph()) {
            node.functionName = stored->subgraph()->name().isNull() ? stored->nodeId() : stored->subgraph()->name();
            node.subgraph = stored->subgraph();
            node.inputDescriptors = portsOfGraph(node.subgraph);
            nodes.append(node);
            continue;
        }
        const FunctionPtr function = TesselFunctionRegistry::makeFunctionNamed(stored->functionClassName());
        if (!function) {
            unregistered = true;
            // The node is dropped, as without the function its ports and schema are unknown. Its
            // edges go with it below.
            continue;
        }
        node.functionName = nonNull(stored->functionClassName());
        node.inputDescriptors = portsOfFunction(*function);
        node.outputType = function->outputType();
        node.parameterSchema = function->parameterSchema();
        // Stored values win, and defaults fill in just the keys the file lacks, such as a
        // parameter the function did not have when the graph was saved. Stored keys outside the
        // schema are kept.
        node.parameters = stored->parameters();
        for (const TesselParameter &parameter : node.parameterSchema)
            if (!node.parameters.contains(parameter.key()))
                node.parameters.insert(TCKey(parameter.key()), parameter.defaultValue());
        nodes.append(node);
    }
    // Edges are taken over if both their ends were made, so no edge points to a node that is
    // absent.
    QSet<QString> made;
    for (const Node &node : std::as_const(nodes))
        made.insert(node.id);
    const bool hadEdges = !m_edges.isEmpty();
    m_edges.clear();
    for (const TesselFunctionGraphEdge &edge : graph.edges())
        if (made.contains(edge.fromNodeId()) && made.contains(edge.toNodeId()))
            m_edges.append(Edge{edge.fromNodeId(), edge.toNodeId(), edge.toPurpose()});

    QHash<QString, QSizeF> sizes;
    QHash<QString, QPointF> known = layout;
    for (const Node &node : std::as_const(nodes)) {
        sizes.insert(node.id, estimatedSize(node));
        // Function nodes are entered as known even at the fallback place. Inputs and outputs
        // without a stored place stay out of the hash, which shows the layout that they have none.
        if (node.kind == Node::Kind::function)
            known.insert(node.id, node.position);
    }
    const QHash<QString, QPointF> placed = FunctionGraphLayout::positions(graph, known, sizes, m_viewport);
    for (Node &node : nodes)
        if (const auto position = placed.constFind(node.id); position != placed.cend())
            node.position = *position;
    m_nodes = std::move(nodes);
    structureChanged();
    ++m_layoutRevision;
    revalidate();
    // The dropped nodes are absent from the graph that revalidate() has just judged, so it may
    // have found no error. The runner's verdict on the full graph replaces that one, and while it
    // is an error save() and exportCurrent() refuse.
    if (unregistered) {
        // The runner names the missing function from the graph as the file holds it.
        const auto original = std::make_shared<TesselFunctionGraph>(graph);
        setValidationError(TesselFunctionGraphRunner::validationErrorForGraph(original));
    }
    emit graphNameChanged();
    emit nodesChanged();
    if (hadEdges || !m_edges.isEmpty())
        emit edgesChanged();
}

bool FunctionGraphEditor::load(const QString &id)
{
    const std::optional<QString> path = m_library->graphPath(id);
    if (!path)
        return false;
    const std::optional<FunctionGraphLibrary::LoadedGraph> loaded = FunctionGraphLibrary::loadContents(*path);
    if (!loaded)
        return false;
    applyLoaded(*loaded->graph, loaded->layout, id);
    // Taken after applyLoaded(), since the signature depends on the nodes, the places the layout
    // chose and the verdict. An invalid graph still loads, but with no saved signature, so
    // isSaved() is false.
    setSavedSignature(hasFunctions() && !m_validationError ? std::optional<QString>(signature()) : std::nullopt);
    m_unchangedDraft = draft();
    return true;
}

bool FunctionGraphEditor::importOne(const QString &path)
{
    const std::optional<FunctionGraphLibrary::LoadedGraph> loaded = FunctionGraphLibrary::loadContents(path);
    if (!loaded)
        return false;
    // No id is passed, so the import counts as a new graph and save() can't overwrite the one that
    // was open. The return value tells that the file was read, not that it was saved.
    applyLoaded(*loaded->graph, loaded->layout, std::nullopt);
    // A valid import goes into the library; one whose save failed keeps its edits to be asked about.
    if (hasFunctions() && !m_validationError)
        save();
    else
        m_unchangedDraft = draft();
    return true;
}

bool FunctionGraphEditor::importFrom(const QString &path)
{
    return importOne(path);
}

int FunctionGraphEditor::importFrom(const QStringList &paths)
{
    // Each import replaces the graph in the editor, so the last file read is the one left open.
    // Files with another suffix are not read or counted: two graphs and a text file give at most
    // 2. The suffix is compared without regard to case.
    int read = 0;
    for (const QString &path : paths)
        if (QFileInfo(path).suffix().toLower() == u"tesselgraph" && importOne(path))
            ++read;
    return read;
}

bool FunctionGraphEditor::exportCurrent(const QString &path)
{
    // Exporting leaves the current id, the saved signature and the unchanged draft alone, so a
    // graph written out this way is still unsaved as far as the library goes. A refusal here sets
    // no failure message; a failed write does.
    if (!hasFunctions() || m_validationError)
        return false;
    QString message;
    if (!FunctionGraphLibrary::exportGraph(*buildGraph(), layout(), path, &message)) {
        setFailure(QStringLiteral("Couldn't export the graph: ") + message);
        return false;
    }
    return true;
}
