// ScriptingCommands: the model, selection, function, graph, panel, pool, video, canvas and user-interface commands.
#include "TesselApp/Scripting/ScriptingCommands.h"

#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Functions/FunctionCatalog.h"
#include "TesselApp/Functions/FunctionRuns.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Scripting/ScriptingFingerprint.h"
#include "TesselApp/Scripting/ScriptingValidation.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselPluginAPI/Functions/Function.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>
#include <TesselScripting/ScriptCommandRegistry.h>
#include <TesselScripting/ScriptThreads.h>

#include <QtCore/QPointer>

#include <algorithm>

using Parameter = ScriptCommandRegistry::Parameter;

namespace {

// In seconds, handed to `openDocument` by the commands below.
constexpr double documentWait = 10;

// Valid only straight after `openDocument` has been awaited, because the pointer is dereferenced
// unchecked. Once a command has paused again it must go through a `QPointer` and `stillOpen`
// instead.
TesselDocument &document()
{
    return *ScriptingCommands::linkedDocument().second;
}

// An absent text becomes null, so the member itself is still sent.
ScriptValue optionalText(const std::optional<QString> &text)
{
    return text ? ScriptValue(*text) : ScriptValue();
}

QString nameOf(const TesselObject &object)
{
    // A missing name, or one that is not a text, gives an empty string, so the lists show "name"
    // for every object. `eventValue` instead leaves the member out.
    const TCValue name = object.valueForKey(u"name");
    return name.isText() ? name.text() : QString();
}

/// The text elements of "ids", each once; other elements are skipped.
QSet<QString> idsParameter(const ScriptValue &parameters)
{
    // A missing or wrongly typed "ids" is an error, while an empty array is a valid request for an
    // empty set. The order of the ids is lost.
    const std::optional<ScriptValue> ids = parameters[QStringLiteral("ids")];
    if (!ids || !ids->isArray())
        throw ScriptError::invalidParams(QStringLiteral("'ids' must be an array"));
    QSet<QString> set;
    for (const ScriptValue &element : *ids->arrayElements()) {
        if (const std::optional<QString> id = element.stringValue())
            set.insert(*id);
    }
    return set;
}

/// The document again after a pause, which it may not have outlived.
TesselDocument &stillOpen(const QPointer<TesselDocument> &document)
{
    // A `QPointer` turns null when its object is destroyed, so this catches a document deleted
    // during the pause. It does not check that the document is still the one open in the window.
    if (document.isNull())
        throw ScriptError::noDocument(QStringLiteral("No document is open"));
    return *document;
}

// Layers keep the strip's own order. "activeLayer" and a layer's "object" are null when there is
// none.
ScriptValue stripValue(const Strip &strip)
{
    ScriptValue::Array layers;
    for (const StripLayer &layer : strip.layers)
        layers.push_back(ScriptValue{{"id", layer.id}, {"name", layer.name}, {"type", layer.containerType},
            {"object", optionalText(layer.objectID)}, {"hidden", layer.hidden}});
    return ScriptValue{{"id", strip.id}, {"name", strip.name}, {"activeLayer", optionalText(strip.activeLayerID)},
        {"layers", ScriptValue(std::move(layers))}};
}

ScriptValue digest(TesselDocument &document)
{
    // A reference into the model, good only because nothing pauses here. It also means that the
    // hash and the counts belong to the same moment. "objects" counts the top level only.
    const TesselObjectList &roots = document.model().objects();
    return ScriptValue{{"digest", ScriptingFingerprint::savedFormsHash(roots, true)},
        {"objects", static_cast<long long>(roots.size())},
        {"events", static_cast<long long>(document.scriptingEventCount())}};
}

ScriptValue dump(TesselDocument &document)
{
    ScriptValue::Array lines;
    // The lines are moved out and not copied, as the list is thrown away after the loop; a dump
    // can be long.
    for (QString &line : ScriptingFingerprint::dumpLines(document.model().objects()))
        lines.emplace_back(std::move(line));
    return ScriptValue(std::move(lines));
}

ScriptValue topLevelIDs(const std::vector<TesselObjectPtr> &objects)
{
    ScriptValue::Array ids;
    for (const TesselObjectPtr &object : objects)
        ids.emplace_back(object->uuid());
    return ScriptValue(std::move(ids));
}

// Makes an instance of each function just to ask it for its inputs and parameters, and lets it go
// again. The entries follow the order of the catalog.
ScriptValue functionEntries()
{
    const FunctionCatalog &catalog = FunctionCatalog::shared();
    ScriptValue::Array entries;
    for (const QString &name : catalog.allFunctions) {
        const FunctionPtr function = TesselFunctionRegistry::makeFunctionNamed(name);
        if (!function) {
            // A name that the registry cannot make is still listed, with nothing but its name, so
            // a script can see that it exists in the catalog.
            entries.push_back(ScriptValue{{"name", name}});
            continue;
        }
        ScriptValue::Array inputs;
        for (const TesselInputDescriptor &input : function->inputDescriptors())
            inputs.push_back(ScriptValue{{"purpose", input.purpose()}, {"type", input.type()}});
        ScriptValue::Array parameters;
        // Only the keys are given, not the types or defaults of the parameters.
        for (const TesselParameter &parameter : function->parameterSchema())
            parameters.emplace_back(parameter.key());
        entries.push_back(ScriptValue{{"name", name}, {"needsInput", function->needsInput()},
            {"onSelection", catalog.selectionFunctions.contains(name)}, {"inputs", ScriptValue(std::move(inputs))},
            {"parameters", ScriptValue(std::move(parameters))}});
    }
    return ScriptValue(std::move(entries));
}

} // namespace

// Starts with the members that every object has, then adds those that this one carries. "children"
// counts direct children only, which tells a script whether there is anything beneath.
ScriptValue ScriptingCommands::eventValue(const TesselObject &object)
{
    std::vector<ScriptValue::Member> members{{QStringLiteral("id"), object.uuid()},
        {QStringLiteral("children"), static_cast<long long>(object.subObjects().size())},
        {QStringLiteral("type"), object.type()}, {QStringLiteral("locked"), object.isLocked()}};
    for (const char *key : {"start", "duration", "volume", "pitch", "pitchF", "frequency", "pan"}) {
        const TCValue value = object.valueForKey(QLatin1StringView(key));
        // Values that are absent or not numeric are left out and not sent as 0: an object with
        // just a start and a duration gets those two members and no "pitch". Booleans pass as well
        // and are sent as numbers.
        if (value.isNumber() || value.isBoolean())
            members.emplace_back(QString::fromLatin1(key), value.realValue());
    }
    const TCValue name = object.valueForKey(u"name");
    // Left out when it is not a text, so scripts must not count on it being there.
    if (name.isText())
        members.emplace_back(QStringLiteral("name"), name.text());
    return ScriptValue::object(std::move(members));
}

void ScriptingCommands::registerInside(ScriptCommandRegistry &registry)
{
    registry.registerCommand(QStringLiteral("document.validate"),
        QStringLiteral("Checks the model: what must always hold. Lists what does not."), {},
        [](ScriptValue) -> ScriptTask {
            co_await openDocument(documentWait);
            ScriptValue::Array problems;
            // Problems found are the answer and not an error: the command succeeds either way, and
            // an empty list means that no check complained.
            for (const QString &problem : ScriptingValidation::problems(document()))
                problems.emplace_back(problem);
            co_return ScriptValue{{"problems", ScriptValue(std::move(problems))}};
        });
    registry.registerCommand(QStringLiteral("document.digest"),
        QStringLiteral("A hash of the pool that leaves out ids and dates: the same for the same music, in any run."),
        {}, [](ScriptValue) -> ScriptTask {
            co_await openDocument(documentWait);
            // Computed in one go without a pause, so no edit can slip in between the hash and the
            // counts.
            co_return digest(document());
        });
    registry.registerCommand(QStringLiteral("document.dump"),
        QStringLiteral("The pool, one value to a line, for comparing two moments and saying what differs."), {},
        [](ScriptValue) -> ScriptTask {
            co_await openDocument(documentWait);
            co_return dump(document());
        });

    registry.registerCommand(QStringLiteral("strips.list"),
        QStringLiteral("The strips and their layers, and which are active."), {}, [](ScriptValue) -> ScriptTask {
            co_await openDocument(documentWait);
            // Holding a reference is fine here because the command does not pause again before it
            // answers.
            const DocumentStrips &strips = document().strips();
            ScriptValue::Array list;
            for (const Strip &strip : strips.strips())
                list.push_back(stripValue(strip));
            co_return ScriptValue{
                {"activeStrip", optionalText(strips.activeStripID())}, {"strips", ScriptValue(std::move(list))}};
        });
    registry.registerCommand(QStringLiteral("events.list"),
        QStringLiteral("The direct children of an object, by default of the sequence in the active layer."),
        {Parameter(QStringLiteral("object"), QStringLiteral("string"), QStringLiteral("The object's id"), true)},
        [](ScriptValue parameters) -> ScriptTask {
            co_await openDocument(documentWait);
            const std::optional<QString> id = parameters.optionalString(QStringLiteral("object"));
            TesselDocument &open = document();
            // Stays null both for an id that the index does not know and when the canvas has no
            // sequence being edited, so the one check below serves both cases.
            TesselObjectPtr object;
            if (id)
                object = open.objectIndex().value(*id);
            else
                object = open.canvas().editedSequence();
            if (!object)
                throw ScriptError::failed(QStringLiteral("No such object"));
            ScriptValue::Array events;
            // Only one level is listed. Each entry carries its id and its number of children, from
            // which a script can decide what to ask for next.
            for (const TesselObjectPtr &child : object->subObjects())
                events.push_back(eventValue(*child));
            co_return ScriptValue{
                {"object", object->uuid()}, {"name", nameOf(*object)}, {"events", ScriptValue(std::move(events))}};
        });
    registry.registerCommand(QStringLiteral("objects.list"), QStringLiteral("The pool's top-level objects."), {},
        [](ScriptValue) -> ScriptTask {
            co_await openDocument(documentWait);
            ScriptValue::Array objects;
            for (const TesselObjectPtr &object : document().model().objects())
                objects.push_back(ScriptValue{{"id", object->uuid()}, {"name", nameOf(*object)},
                    {"type", object->type()}, {"children", static_cast<long long>(object->subObjects().size())}});
            co_return ScriptValue(std::move(objects));
        });
    registry.registerCommand(QStringLiteral("objects.select"),
        QStringLiteral("Selects these top-level objects in the pool, as clicking their rows does."),
        {Parameter(QStringLiteral("ids"), QStringLiteral("array"), QStringLiteral("Object ids"))},
        [](ScriptValue parameters) -> ScriptTask {
            co_await openDocument(documentWait);
            // Read after the wait, so a missing document is reported before malformed ids.
            const QSet<QString> ids = idsParameter(parameters);
            // The pause in `settle()` lets other events run, the closing of this document among
            // them, so a plain reference would not do.
            const QPointer<TesselDocument> open(&document());
            open->pool().setSelectedTreeNodeIDs(ids);
            co_await ScriptThreads::settle();
            // Answers with what the document holds as its pool selection after settling, not with
            // an echo of the request, so a script can compare the two.
            co_return topLevelIDs(stillOpen(open).functions().poolSelectionObjects());
        });
    registry.registerCommand(QStringLiteral("objects.selected"),
        QStringLiteral("The ids of what is selected in the pool, at any depth."), {}, [](ScriptValue) -> ScriptTask {
            co_await openDocument(documentWait);
            // Includes nested rows, and comes in ascending order because a set has none of its
            // own.
            co_return ascending(document().pool().selectedTreeNodeIDs());
        });
    registry.registerCommand(QStringLiteral("selection.get"),
        QStringLiteral("The events selected in the active layer."), {}, [](ScriptValue) -> ScriptTask {
            co_await openDocument(documentWait);
            // Reads the same selection that `selection.set` reports back.
            co_return ascending(document().strips().selection());
        });
    // A large selection's ids are read, sorted and answered away from the main thread, which
    // only selects them.
    registry.registerOffMain(QStringLiteral("selection.set"),
        QStringLiteral("Selects these events of the active layer."),
        {Parameter(QStringLiteral("ids"), QStringLiteral("array"), QStringLiteral("Event ids"))},
        [](ScriptValue parameters) -> ScriptTask {
            QSet<QString> selected;
            // Holds a fault in the parameters until the document has been awaited. It is stored
            // and not dealt with in the handler because C++ does not allow `co_await` inside a
            // catch block.
            std::optional<ScriptError> badIDs;
            try {
                // Done before the main thread is involved, so that a long list of ids does not
                // hold up the interface.
                selected = idsParameter(parameters);
            } catch (const ScriptError &error) {
                badIDs = error;
            }
            {
                co_await openDocument(documentWait);
                // A missing document is the fault reported first.
                if (badIDs)
                    throw *badIDs;
                // Needed for the pause below; `stillOpen` then throws `noDocument` if the document
                // went away during it.
                const QPointer<TesselDocument> open(&document());
                open->inspector().setSelection(selected);
                co_await ScriptThreads::settle();
                // The variable is reused: it held the ids asked for and now holds what the
                // document really selected. Being a value of its own, it can leave the main thread
                // without the document.
                selected = stillOpen(open).strips().selection();
            }
            // Must come before `ascending`, since sorting a large set is the work to be kept off
            // the main thread.
            co_await ScriptThreads::replyThread();
            co_return ascending(selected);
        });

    // Needs no open document, as it reads only the shared catalog and the registry.
    registry.registerCommand(QStringLiteral("functions.list"),
        QStringLiteral("Every Function: its inputs and parameters."), {},
        ScriptCommandRegistry::immediate([](const ScriptValue &) { return functionEntries(); }));
    // These three add the commands defined apart from this function. They are reached through
    // here, so a caller of `registerInside` should not call them again.
    registerFunctionRuns(registry);
    registerImport(registry);
    registerPointer(registry);
}
