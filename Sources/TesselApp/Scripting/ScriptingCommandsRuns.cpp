// ScriptingCommands: the function, batch and graph run commands.
#include "TesselApp/Scripting/ScriptingCommands.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Functions/FunctionGraphLibrary.h"
#include "TesselApp/Functions/FunctionGraphSheetText.h"
#include "TesselApp/Functions/FunctionRuns.h"

#include <TesselPluginAPI/Functions/Function.h>
#include <TesselPluginAPI/Graphs/TesselFunctionGraph.h>
#include <TesselPluginAPI/Graphs/TesselFunctionGraphRunner.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>
#include <TesselScripting/ScriptCommandRegistry.h>
#include <TesselScripting/ScriptFuture.h>
#include <TesselScripting/ScriptThreads.h>

#include <QtCore/QDir>
#include <QtCore/QPointer>

#include <algorithm>

using Parameter = ScriptCommandRegistry::Parameter;

namespace {

// Runs Functions, batches and saved graphs on the open document, and lists the saved graphs. The
// three run commands share one order: wait for a document, refuse an unknown name or id, keep a
// QPointer to the document and its count of alert writes, await the run, settle, then build the
// answer from the document if it still exists. The count is how an answer tells an alert of this
// run from one that was already there. Listing graphs needs no document and goes only through the
// shared library.
constexpr double documentWait = 10;

// Dereferences the linked document without a check, so call it only once `co_await openDocument`
// has returned. After a later suspension use stillOpen() instead.
TesselDocument &document()
{
    return *ScriptingCommands::linkedDocument().second;
}

/// The document again after a run, which it may not have outlived.
TesselDocument &stillOpen(const QPointer<TesselDocument> &document)
{
    // QPointer turns null when the document is destroyed, so a document closed during the run ends
    // in a script error and not in a dangling reference.
    if (document.isNull())
        throw ScriptError::noDocument(QStringLiteral("No document is open"));
    return *document;
}

/// The text members of "inputs"; anything else (and an "inputs" that is not an object) is skipped.
std::vector<std::pair<QString, QString>> textInputs(const ScriptValue &parameters)
{
    std::vector<std::pair<QString, QString>> out;
    const std::optional<ScriptValue> inputs = parameters[QStringLiteral("inputs")];
    if (!inputs || !inputs->isObject())
        return out;
    for (const auto &[purpose, value] : *inputs->objectMembers()) {
        if (const std::optional<QString> id = value.stringValue())
            out.emplace_back(purpose, *id);
    }
    return out;
}

// Shared by `functions.run` and `graphs.run`; for a graph the key is an Input's slot instead of a
// purpose. Inputs the request leaves out get no entry here, so the run itself has to choose for
// them. The batch command builds its own map, because there each input needs an explicit choice.
FunctionInputs functionInputs(const ScriptValue &parameters)
{
    FunctionInputs inputs;
    for (const auto &[purpose, id] : textInputs(parameters))
        inputs.insert(purpose, FunctionInputChoice::object(id));
    return inputs;
}

// Gives an empty dictionary when "parameters" is absent, is not an object or does not convert to a
// dictionary. A malformed value is thus ignored, not reported, and the run goes ahead as if none
// had been given.
TCDictionary parameterValues(const ScriptValue &parameters)
{
    const std::optional<ScriptValue> values = parameters[QStringLiteral("parameters")];
    if (!values || !values->isObject())
        return {};
    const TCValue converted = values->foundation();
    return converted.isDictionary() ? converted.dictionary() : TCDictionary();
}

/// The saved graph file of an id in the shared library's folder; none without a folder.
std::optional<QString> graphPath(const QString &id)
{
    return FunctionGraphLibrary::shared()->graphPath(id);
}

// True only if the id has a path and the file there loads. The loaded graph is dropped again:
// `graphs.run` passes on the id, and this check merely lets it refuse a bad one before the run
// starts.
bool graphLoads(const QString &id)
{
    const std::optional<QString> path = graphPath(id);
    return path && FunctionGraphLibrary::shared()->load(*path) != nullptr;
}

/// One graph of `graphs.list`: its inputs with their sheet rows, nodes, edges, and what makes it
/// invalid when something does.
ScriptValue graphDescription(const SavedFunctionGraph &entry, const TesselFunctionGraph &graph,
    const std::shared_ptr<TesselFunctionGraph> &pointer)
{
    ScriptValue::Array inputs;
    // When the runner can give no descriptors, the inputs come out as an empty array and the rest
    // of the graph is still described.
    for (const TesselExposedGraphInput &input :
        TesselFunctionGraphRunner::exposedInputDescriptorsForGraph(pointer).value_or(
            std::vector<TesselExposedGraphInput>{}))
        inputs.push_back(ScriptValue{{"slot", input.slot}, {"name", input.name}, {"type", input.type},
            {"row", FunctionGraphSheetText::rowLabel(input)}});
    ScriptValue::Array nodes;
    for (const TesselFunctionGraphNodePtr &node : graph.nodes()) {
        // The first test that holds decides, and "function" is what remains when none does.
        const char *kind = node->isInput() ? "input"
            : node->isOutput()             ? "output"
            : node->isSubgraph()           ? "subgraph"
                                           : "function";
        // An input node goes by its own name if it has one. Nodes of other kinds, and input nodes
        // with an empty name, show the function class name.
        const QString name
            = node->isInput() && !node->inputName().isEmpty() ? node->inputName() : node->functionClassName();
        nodes.push_back(ScriptValue{{"id", node->nodeId()}, {"kind", kind}, {"name", name}});
    }
    ScriptValue::Array edges;
    for (const TesselFunctionGraphEdge &edge : graph.edges())
        edges.push_back(
            ScriptValue{{"from", edge.fromNodeId()}, {"to", edge.toNodeId()}, {"purpose", edge.toPurpose()}});
    std::vector<ScriptValue::Member> members{{QStringLiteral("id"), entry.id}, {QStringLiteral("name"), entry.name},
        {QStringLiteral("inputs"), ScriptValue(std::move(inputs))},
        {QStringLiteral("nodes"), ScriptValue(std::move(nodes))},
        {QStringLiteral("edges"), ScriptValue(std::move(edges))}};
    // Present only when validation finds something wrong, so a caller can test for the member
    // itself. An invalid graph is still listed with its nodes and edges.
    if (const std::optional<QString> error = TesselFunctionGraphRunner::validationErrorForGraph(pointer))
        members.emplace_back(QStringLiteral("error"), *error);
    return ScriptValue::object(std::move(members));
}

/// The shared library read anew: its folder and every listed graph whose file loads.
ScriptValue graphLibraryValue()
{
    const std::shared_ptr<FunctionGraphLibrary> library = FunctionGraphLibrary::shared();
    // Has to precede entries(), or the list could miss changes made in the folder since the last
    // read.
    library->refresh();
    ScriptValue::Array graphs;
    for (const SavedFunctionGraph &entry : library->entries()) {
        const std::optional<QString> path = library->graphPath(entry.id);
        const std::shared_ptr<TesselFunctionGraph> graph = path ? library->load(*path) : nullptr;
        // An entry without a path, or whose file does not load, is left out silently, so the
        // answer can hold fewer graphs than the library has entries.
        if (graph)
            graphs.push_back(graphDescription(entry, *graph, graph));
    }
    return ScriptValue{
        {"directory", library->directoryURL().value_or(QString())}, {"graphs", ScriptValue(std::move(graphs))}};
}

/// The alert written since `writesBefore`, else none.
ScriptValue alertSince(const TesselDocument &document, quint64 writesBefore)
{
    const DocumentNotices &notices = document.notices();
    // Compares the number of writes and not the text, so an alert that repeats the previous
    // wording still counts as new. With 4 writes before the run and 4 after, an old alert still on
    // show gives null; with 5 after, the present message is returned, or null if that write
    // cleared it.
    if (notices.errorMessageWrites() == writesBefore || !notices.errorMessage())
        return ScriptValue();
    return ScriptValue(*notices.errorMessage());
}

/// The document summary with "error": the alert of this run, which the summary does not carry.
ScriptValue summaryAfterRun(const TesselDocument &document, quint64 writesBefore)
{
    ScriptValue::Object members = *ScriptingCommands::info().objectMembers();
    // Appended even when there is no alert, as null, so that "error" is in every summary after a
    // run.
    members.emplace_back(QStringLiteral("error"), alertSince(document, writesBefore));
    return ScriptValue::object(std::move(members));
}

// Turns the outcome's lists into script arrays and adds a single message for the whole batch.
// Unlike summaryAfterRun(), it does not include the document summary.
ScriptValue batchReport(const BatchOutcome &outcome, const TesselDocument &document, quint64 writesBefore)
{
    const auto texts = [](const QStringList &list) {
        ScriptValue::Array out;
        for (const QString &text : list)
            out.emplace_back(text);
        return ScriptValue(std::move(out));
    };
    ScriptValue::Array failed;
    for (const BatchOutcome::Problem &problem : outcome.failed)
        failed.push_back(ScriptValue{{"object", problem.object}, {"text", problem.text}});
    ScriptValue message = alertSince(document, writesBefore);
    // The alert of this run takes precedence; the function notice is used only when there is none.
    if (message.isNull() && document.notices().functionNotice())
        message = ScriptValue(*document.notices().functionNotice());
    return ScriptValue{{"ran", texts(outcome.ran)}, {"skipped", texts(outcome.skipped)},
        {"failed", ScriptValue(std::move(failed))}, {"cancelled", outcome.cancelled}, {"message", message}};
}

} // namespace

void ScriptingCommands::registerFunctionRuns(ScriptCommandRegistry &registry)
{
    registry.registerCommand(QStringLiteral("functions.run"),
        QStringLiteral("Runs a Function with its default values, on the selection or on objects named by purpose."),
        {Parameter(QStringLiteral("name"), QStringLiteral("string"), QStringLiteral("The Function")),
            Parameter(QStringLiteral("inputs"), QStringLiteral("object"),
                QStringLiteral("Purpose to object id; the selection for any left out"), true),
            Parameter(QStringLiteral("parameters"), QStringLiteral("object"),
                QStringLiteral("Values other than the defaults"), true)},
        [](ScriptValue parameters) -> ScriptTask {
            co_await openDocument(documentWait);
            const QString name = parameters.string(QStringLiteral("name"));
            // The Function made here is thrown away: making it is the test that the name is
            // registered.
            if (!TesselFunctionRegistry::makeFunctionNamed(name))
                throw ScriptError::failed(QStringLiteral("No Function named ") + name);
            // The run suspends this coroutine, and the document may be destroyed meanwhile. A
            // plain reference would then dangle.
            const QPointer<TesselDocument> open(&document());
            // Read before the run starts; taken any later, it could already include the run's own
            // alert, which would then go unreported.
            const quint64 writesBefore = open->notices().errorMessageWrites();
            co_await awaitFuture(
                open->functions().runFunction(name, parameterValues(parameters), functionInputs(parameters)));
            // Settling is one more suspension, so stillOpen() is called after it and not before.
            co_await ScriptThreads::settle();
            co_return summaryAfterRun(stillOpen(open), writesBefore);
        });
    registry.registerCommand(QStringLiteral("functions.batch"),
        QStringLiteral("Runs a Function or a saved Function Graph once for each object selected in the pool, as "
                       "the sheet of Functions \u25B8 Batch does."),
        {Parameter(QStringLiteral("name"), QStringLiteral("string"), QStringLiteral("The Function"), true),
            Parameter(QStringLiteral("graph"), QStringLiteral("string"),
                QStringLiteral("The graph, as graphs.list names it, in place of a Function"), true),
            Parameter(QStringLiteral("inputs"), QStringLiteral("object"),
                QStringLiteral(
                    "Purpose to object id, for inputs fixed to one object; each one left out takes the pool selection"),
                true),
            Parameter(QStringLiteral("parameters"), QStringLiteral("object"),
                QStringLiteral("Values other than the defaults"), true)},
        [](ScriptValue parameters) -> ScriptTask {
            co_await openDocument(documentWait);
            std::optional<BatchTarget> target;
            // A graph takes precedence: when one is given, "name" is not looked at. Both are
            // declared optional because either can stand in for the other.
            if (const std::optional<QString> graph = parameters.optionalString(QStringLiteral("graph"))) {
                target = BatchTarget::graph(*graph, FunctionGraphLibrary::shared());
                if (!target)
                    throw ScriptError::failed(QStringLiteral("No Function Graph ") + *graph);
            } else {
                const QString name = parameters.string(QStringLiteral("name"));
                if (!TesselFunctionRegistry::makeFunctionNamed(name))
                    throw ScriptError::failed(QStringLiteral("No Function named ") + name);
                target = BatchTarget::function(name);
            }
            QHash<QString, BatchInputChoice> inputs;
            if (const FunctionPtr made = target->make ? target->make() : nullptr) {
                // Every declared input starts on the pool selection, and the request's own choices
                // overwrite that below. In the other order the defaults would wipe out the fixed
                // objects. For a Function with the purposes A and B, the inputs {"A": "x1"} leave
                // A fixed to x1 and B on the pool selection.
                for (const TesselInputDescriptor &input : made->inputDescriptors())
                    inputs.insert(input.purpose(), BatchInputChoice::poolSelection());
            }
            for (const auto &[purpose, id] : textInputs(parameters))
                inputs.insert(purpose, BatchInputChoice::object(id));
            // A batch runs once per selected object, so at least one input has to vary. An empty
            // map fails here too, since none_of is true for it: a target without inputs is refused
            // like one whose inputs are all fixed.
            if (std::none_of(inputs.cbegin(), inputs.cend(), [](const BatchInputChoice &choice) {
                    return choice.kind == BatchInputChoice::Kind::poolSelection;
                }))
                throw ScriptError::failed(QStringLiteral("No input takes the pool selection"));
            const QPointer<TesselDocument> open(&document());
            const quint64 writesBefore = open->notices().errorMessageWrites();
            // The outcome is held by value, so it stays valid through the settling below whatever
            // happens to the document.
            const BatchOutcome outcome
                = co_await awaitFuture(open->functions().runBatch(*target, parameterValues(parameters), inputs));
            co_await ScriptThreads::settle();
            co_return batchReport(outcome, stillOpen(open), writesBefore);
        });
    registry.registerCommand(QStringLiteral("graphs.list"),
        QStringLiteral("The saved Function Graphs, read anew from their folder: each as it loads, with its inputs, "
                       "nodes and connections."),
        {}, [](ScriptValue) -> ScriptTask {
            // Only the main thread is needed here, not a document, so the graphs can be listed
            // while none is open.
            co_await ScriptThreads::mainThread();
            co_return graphLibraryValue();
        });
    registry.registerCommand(QStringLiteral("graphs.run"),
        QStringLiteral("Runs a saved Function Graph, as its sheet's Run does, on the selection or on objects named by "
                       "Input."),
        {Parameter(
             QStringLiteral("id"), QStringLiteral("string"), QStringLiteral("The graph, as graphs.list names it")),
            Parameter(QStringLiteral("inputs"), QStringLiteral("object"),
                QStringLiteral("An Input's slot to object id; the selection for any left out"), true)},
        [](ScriptValue parameters) -> ScriptTask {
            co_await openDocument(documentWait);
            const QString id = parameters.string(QStringLiteral("id"));
            // Checked before the run so that an unknown id, or a file that does not load, gets an
            // error naming it.
            if (!graphLoads(id))
                throw ScriptError::failed(QStringLiteral("No Function Graph ") + id);
            const QPointer<TesselDocument> open(&document());
            const quint64 writesBefore = open->notices().errorMessageWrites();
            // The graph's nodes run with their saved values: a request's "parameters" is not read.
            co_await awaitFuture(open->functions().runFunctionGraph(id, {}, functionInputs(parameters)));
            co_await ScriptThreads::settle();
            co_return summaryAfterRun(stillOpen(open), writesBefore);
        });
}
