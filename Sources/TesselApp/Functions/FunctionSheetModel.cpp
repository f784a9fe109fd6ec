/*
 * Keeps the state of a sheet that asks for a function's inputs and parameters, and turns it into a
 * run. One of the static factories builds a Setup, the constructor reads the input descriptors and
 * the schema from its function, and open() fills in the starting values and choices. The setters
 * then change these and emit changed(), after which the rows are worked out afresh from the stored
 * values and the document. commit() packs the state into a RunRequest, which start() passes to the
 * document's FunctionRuns. Input choices are plain strings: an object id, or a special entry for
 * the event selection or the pool selection.
 */
#include "TesselApp/Functions/FunctionSheetModel.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Functions/CollColumnRows.h"
#include "TesselApp/Functions/CustomScriptFunction.h"
#include "TesselApp/Functions/CustomScriptLibrary.h"
#include "TesselApp/Functions/FunctionGraphLibrary.h"
#include "TesselApp/Functions/FunctionGraphSheetText.h"
#include "TesselApp/Functions/FunctionSheetSizes.h"
#include "TesselApp/Functions/FunctionSheetTables.h"
#include "TesselApp/Functions/ParameterBindings.h"
#include "TesselApp/Functions/TesselTypeNaming.h"
#include "TesselApp/Notation/LilyPondPreviewEngine.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Preferences/TesselPreferences.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselPluginAPI/Graphs/GraphFunction.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>
#include <TesselPlugins/Grids/TesselTimeGrid.h>
#include <TesselPlugins/Reductions/JoinSimilar.h>
#include <TesselPlugins/TextImports/Coll2Seq.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

namespace PB = ParameterBindings;

// MARK: Opening

namespace {

FunctionPtr plainFunction()
{
    return std::make_shared<Function>();
}

// An unknown name gives a plain Function instead of null, so the factories can read descriptors
// and sizes from the result without a test.
FunctionPtr registered(const QString &name)
{
    const FunctionPtr function = TesselFunctionRegistry::makeFunctionNamed(name);
    return function ? function : plainFunction();
}

// Null has two causes that the caller cannot tell apart: the library has no path for the id, or
// loading the file gave nothing.
std::shared_ptr<TesselFunctionGraph> loadGraph(const QString &id)
{
    const std::shared_ptr<FunctionGraphLibrary> library = FunctionGraphLibrary::shared();
    const std::optional<QString> path = library->graphPath(id);
    return path ? library->load(*path) : nullptr;
}

// A graph counts two rows per input, so one with three inputs gives 6, while other functions go
// through the size table. The test is on the object's type, because a batch target can wrap a
// graph as well as a registered function.
int graphAwareRowCount(const Function &function, const std::optional<QString> &name)
{
    if (dynamic_cast<const GraphFunction *>(&function))
        return 2 * int(function.inputDescriptors().size());
    return FunctionSheetSizes::rowCount(function, name);
}

} // namespace

FunctionSheetModel::Setup FunctionSheetModel::forFunction(const QString &name, bool selectionOnly)
{
    Setup setup;
    setup.functionName = name;
    setup.title = name;
    setup.fn = registered(name);
    setup.selectionOnly = selectionOnly;
    setup.rowCount = FunctionSheetSizes::rowCount(*setup.fn, name);
    setup.hasTimeGridPreview = name == u"CreateTimeGrid";
    setup.idealWidth = FunctionSheetSizes::idealWidth(name);
    return setup;
}

// A graph that cannot be loaded still gives a usable Setup, with a plain function and a stock
// title. The id is kept in both cases, so commit() names the same graph whether or not it loaded
// here.
FunctionSheetModel::Setup FunctionSheetModel::forGraph(const QString &id)
{
    Setup setup;
    const std::shared_ptr<TesselFunctionGraph> graph = loadGraph(id);
    setup.fn = graph ? FunctionPtr(std::make_shared<GraphFunction>(graph)) : plainFunction();
    setup.functionName = graph && !graph->name().isEmpty() ? graph->name() : QStringLiteral("Function Graph");
    setup.title = setup.functionName;
    setup.graphID = id;
    setup.rowCount = 2 * int(setup.fn->inputDescriptors().size());
    return setup;
}

// Empty when the batch target cannot be resolved. Only the title carries the "Batch: " prefix:
// functionName stays bare because the tables, the candidate lookup and the checks on particular
// functions in this class compare against it.
std::optional<FunctionSheetModel::Setup> FunctionSheetModel::forBatch(const BatchFunction &batch)
{
    std::optional<BatchTarget> target = BatchTarget::resolved(batch);
    if (!target)
        return std::nullopt;
    Setup setup;
    FunctionPtr made = target->make ? target->make() : nullptr;
    setup.fn = made ? made : plainFunction();
    setup.functionName = target->name;
    setup.title = QStringLiteral("Batch: ") + target->name;
    setup.rowCount = graphAwareRowCount(*setup.fn, target->name);
    setup.idealWidth = FunctionSheetSizes::idealWidth(target->name);
    setup.batch = std::move(target);
    return setup;
}

// Outside the pool the script works on the event selection alone, hence selectionOnly is the
// reverse of inPool. As with graphs, the id is kept even if the script did not load.
FunctionSheetModel::Setup FunctionSheetModel::forCustomScript(const QString &id, bool inPool)
{
    Setup setup;
    const std::optional<CustomScript> script = CustomScriptLibrary::shared()->load(id);
    if (script)
        setup.fn = std::make_shared<CustomScriptFunction>(*script, std::make_shared<CustomScriptConsole>());
    else
        setup.fn = plainFunction();
    setup.functionName = script ? script->name : QStringLiteral("Custom Script");
    setup.title = setup.functionName;
    setup.selectionOnly = !inPool;
    setup.customScriptID = id;
    setup.rowCount = FunctionSheetSizes::rowCount(*setup.fn, std::nullopt);
    return setup;
}

FunctionSheetModel::FunctionSheetModel(TesselDocument &document, Setup setup, QObject *parent)
    : QObject(parent)
    , m_document(&document)
    , m_setup(std::move(setup))
{
    // A Setup can be built by hand without a function, and the lines below dereference it. The
    // descriptors and the schema are read once here and serve for the life of the model.
    if (!m_setup.fn)
        m_setup.fn = plainFunction();
    m_inputs = m_setup.fn->inputDescriptors();
    m_schema = m_setup.fn->parameterSchema();

    // Event selection and active strip decide what the selection choice resolves to, and the pool
    // decides the candidates, so all five signals lead to the same refresh. Passing this as the
    // context object ends the connections when the model is destroyed.
    const auto follow = [this] { documentChanged(); };
    connect(&document.strips(), &DocumentStrips::selectionChanged, this, follow);
    connect(&document.strips(), &DocumentStrips::activeStripIDChanged, this, follow);
    connect(&document.strips(), &DocumentStrips::stripsChanged, this, follow);
    connect(&document.pool(), &DocumentPool::selectedTreeNodeIDsChanged, this, follow);
    connect(&document.pool(), &DocumentPool::structureRevisionChanged, this, follow);
}

FunctionSheetModel::~FunctionSheetModel() = default;

TesselDocument *FunctionSheetModel::document() const
{
    return m_document.data();
}

// Sets the starting state in layers, where later steps overwrite earlier ones: schema defaults,
// then preferences, then input choices. Returns the key of the parameter that should get the
// focus, or nothing when the table has no entry for the function. Without preferences the schema
// defaults stand.
std::optional<QString> FunctionSheetModel::open(const TesselPreferences *preferences)
{
    for (const TesselParameter &parameter : m_schema) {
        // A null default means "not set": the key is removed, so that the dictionary holds no null
        // entry for it.
        if (parameter.defaultValue().isNull())
            m_paramValues.remove(parameter.key());
        else
            m_paramValues.insert(parameter.key(), parameter.defaultValue());
    }
    // The defaults need not describe whole blocks. Treating them as a grid edit raises the block
    // count until the default duration is covered, then sets the duration to match.
    if (functionName() == u"CreateTimeGrid")
        syncTimeGrid(m_paramValues, TimeGridEdit::gridEdited);
    if (functionName() == u"Audio2FFT" && preferences) {
        m_paramValues.insert(QStringLiteral("fftSize"), TCValue(preferences->defaultFFTSize()));
        m_paramValues.insert(QStringLiteral("overlap"), TCValue(preferences->defaultFFTOverlap()));
        m_paramValues.insert(QStringLiteral("window"), TCValue(preferences->defaultFFTWindow()));
    }
    if ((functionName() == u"ExportLilyPond" || functionName() == u"ExportMusicXML") && preferences) {
        const TCDictionary defaults = LilyPondPreviewEngine::notationExportDefaults(*preferences);
        // Walks the schema and not the preference dictionary, so a preference for which this
        // function has no parameter never enters the values.
        for (const TesselParameter &parameter : m_schema)
            if (const TCValue *value = defaults.find(parameter.key()))
                m_paramValues.insert(parameter.key(), *value);
    }

    // The candidate lists are built in the order of m_inputs, because the choices come back by
    // position and are matched to the inputs by index. An input without a choice is stored as an
    // empty string, which lacksBatchInput() counts as missing.
    if (isBatch()) {
        QList<QStringList> lists;
        for (const TesselInputDescriptor &input : m_inputs) {
            QStringList ids;
            for (const FunctionRuns::Candidate &candidate : candidates(input.type()))
                ids.append(candidate.id);
            lists.append(ids);
        }
        const QSet<QString> selected = m_document ? m_document->pool().selectedTreeNodeIDs() : QSet<QString>();
        const QList<std::optional<BatchInputChoice>> choices = FunctionRuns::batchInitialChoices(lists, selected);
        for (qsizetype i = 0; i < qsizetype(m_inputs.size()) && i < choices.size(); ++i) {
            const std::optional<BatchInputChoice> &choice = choices.at(i);
            m_inputChoice.insert(m_inputs[i].purpose(),
                !choice                                                     ? QString()
                    : choice->kind == BatchInputChoice::Kind::poolSelection ? poolSelectionChoice()
                                                                            : choice->id);
        }
    } else {
        for (const TesselInputDescriptor &input : m_inputs) {
            if (m_setup.selectionOnly && input.type() == u"TesselObject") {
                m_inputChoice.insert(input.purpose(), selectionChoice());
                continue;
            }
            // A run on the selection skips the pool default, so its other inputs start at the
            // first candidate. Otherwise a qualifying object selected in the pool comes first,
            // then the first candidate. With no candidates the choice is an empty string, so the
            // optional is set by the time it is dereferenced.
            std::optional<QString> choice = m_setup.selectionOnly ? std::nullopt : poolSelectionDefault(input.type());
            if (!choice) {
                const QList<FunctionRuns::Candidate> found = candidates(input.type());
                choice = found.isEmpty() ? QString() : found.first().id;
            }
            m_inputChoice.insert(input.purpose(), *choice);
        }
    }
    // Has to follow the input choices, since the preview looks up its file through the first
    // input's choice.
    refreshCollPreview();
    emit changed();
    if (const auto focus = FunctionSheetTables::focusedOnOpen().find(functionName());
        focus != FunctionSheetTables::focusedOnOpen().end())
        return *focus;
    return std::nullopt;
}

// MARK: Inputs

QList<FunctionRuns::Candidate> FunctionSheetModel::candidates(const QString &type) const
{
    if (!m_document)
        return {};
    return m_document->functions().functionCandidates(type, functionName());
}

// Empty unless some input takes a "TesselObject", as only those inputs can run on selected events.
// One event gives "Runs on: 1 selected event.", three give "Runs on: 3 selected events."
QString FunctionSheetModel::selectionContext() const
{
    if (!m_document || std::none_of(m_inputs.begin(), m_inputs.end(), [](const TesselInputDescriptor &input) {
            return input.type() == u"TesselObject";
        }))
        return {};
    const qsizetype n = m_document->strips().selection().size();
    if (n == 0)
        return QStringLiteral("Nothing selected \u2014 select the events to run this on.");
    return QStringLiteral("Runs on: ") + QString::number(n) + QStringLiteral(" selected event")
        + (n == 1 ? QString() : QStringLiteral("s")) + u'.';
}

bool FunctionSheetModel::showsInputs() const
{
    return !m_inputs.empty() && !m_setup.selectionOnly;
}

// Inputs hidden by a selection-only run count as absent here, in line with showsInputs(), so the
// line appears whenever the sheet has nothing to fill in.
QString FunctionSheetModel::noParametersLine() const
{
    if (m_schema.empty() && (m_inputs.empty() || m_setup.selectionOnly))
        return QStringLiteral("No parameters \u2014 this just runs.");
    return {};
}

std::optional<QString> FunctionSheetModel::poolSelectionDefault(const QString &type) const
{
    if (!m_document)
        return std::nullopt;
    QSet<QString> ids;
    for (const FunctionRuns::Candidate &candidate : candidates(type))
        ids.insert(candidate.id);
    // The selection is a set; the first qualifying object in pool order is taken.
    for (const TesselObjectPtr &object : m_document->functions().poolSelectionObjects())
        if (ids.contains(object->uuid()))
            return object->uuid();
    return std::nullopt;
}

QList<FunctionSheetModel::InputRow> FunctionSheetModel::inputRows() const
{
    // Works from the current candidates each time it is called, so the options follow the pool
    // without a cache of their own.
    QList<InputRow> rows;
    const auto *graph = dynamic_cast<const GraphFunction *>(m_setup.fn.get());
    for (const TesselInputDescriptor &input : m_inputs) {
        InputRow row;
        row.purpose = input.purpose();
        const QList<FunctionRuns::Candidate> found = candidates(input.type());
        if (isBatch() && m_document)
            row.options.append({poolSelectionChoice(),
                FunctionRuns::poolSelectionTitle(
                    m_document->functions().poolSelectionCount(input.type(), functionName()))});
        for (const FunctionRuns::Candidate &candidate : found)
            row.options.append({candidate.id, candidate.name});
        // A stored choice wins even when it is empty or no longer among the options. The two
        // fallbacks matter only before open(), which stores a choice for each input.
        if (const auto stored = m_inputChoice.find(input.purpose()); stored != m_inputChoice.end())
            row.shownChoice = *stored;
        else if (const std::optional<QString> suggested = poolSelectionDefault(input.type()))
            row.shownChoice = *suggested;
        else if (!found.isEmpty())
            row.shownChoice = found.first().id;
        std::optional<QString> graphLabel;
        // A graph's input descriptors carry the slot as their purpose, so the exposed input with
        // the same slot supplies the label. Without a match the label is made from purpose and
        // type, as for other functions.
        if (graph)
            for (const TesselExposedGraphInput &exposed : graph->exposedGraphInputs())
                if (exposed.slot == input.purpose()) {
                    graphLabel = FunctionGraphSheetText::rowLabel(exposed);
                    break;
                }
        row.label = graphLabel ? *graphLabel : TesselTypeNaming::inputRowLabel(input.purpose(), input.type());
        rows.append(row);
    }
    return rows;
}

// The offered keys are read from the object chosen for an input, so a new choice makes them stale.
// The common event keys depend on the event selection alone and are kept. Both updates come before
// the signal, so that listeners read rows that fit the new choice.
void FunctionSheetModel::setInputChoice(const QString &purpose, const QString &choice)
{
    m_inputChoice.insert(purpose, choice);
    m_offeredKeys.clear();
    refreshCollPreview();
    emit changed();
}

// MARK: Parameter rows

QList<FunctionSheetModel::ParameterRow> FunctionSheetModel::parameterRows() const
{
    QList<ParameterRow> rows;
    for (const TesselParameter &parameter : m_schema)
        rows.append(parameterRow(parameter));
    return rows;
}

// For the key of ColourByKey the list comes from the selected events, gathered once and kept until
// documentChanged(). If they share no key, the schema's own choices are used. setChoice() asks for
// the same list, so a picked text is matched against what the row showed.
TCArray FunctionSheetModel::choicesFor(const TesselParameter &parameter) const
{
    if (functionName() == u"ColourByKey" && parameter.key() == u"key" && m_document) {
        if (!m_commonEventKeys)
            m_commonEventKeys = m_document->functions().commonEventKeys();
        if (!m_commonEventKeys->isEmpty()) {
            TCArray keys;
            for (const QString &key : *m_commonEventKeys)
                keys.append(TCValue(key));
            return keys;
        }
    }
    TCArray list;
    if (parameter.choices())
        for (const QString &choice : *parameter.choices())
            list.append(TCValue(choice));
    return list;
}

// Picks the control for a parameter. Most kinds map straight to a row kind and return from the
// switch. Text parameters leave it and are tried in turn as channel picker, key picker and formula
// before they end as plain text, so the order of these tests decides which one wins.
FunctionSheetModel::ParameterRow FunctionSheetModel::parameterRow(const TesselParameter &parameter) const
{
    ParameterRow row;
    row.key = parameter.key();
    row.label = parameter.label();
    const QString &key = parameter.key();
    const QString &name = functionName();

    // The columns text has its own matrix editor. A field that the matrix already assigns to a
    // column is disabled in the ordinary rows, so the same setting is not edited in two places.
    if (name == u"Coll2Seq") {
        if (key == u"columns") {
            row.kind = RowKind::collMatrix;
            return row;
        }
        row.enabled
            = !CollColumnRows::sheetFieldsTaken(PB::text(m_paramValues, QStringLiteral("columns"))).contains(key);
    }

    switch (parameter.kind()) {
    case TesselParameterKind::Number:
        row.kind = FunctionSheetTables::transpositionParameters().value(name) == key ? RowKind::transposition
                                                                                     : RowKind::number;
        return row;
    case TesselParameterKind::Integer:
        row.kind = RowKind::integer;
        return row;
    case TesselParameterKind::Bool:
        row.kind = RowKind::flag;
        return row;
    case TesselParameterKind::Choice: {
        row.kind = RowKind::choice;
        const TCArray list = choicesFor(parameter);
        for (const TCValue &element : list) {
            const QString text = PB::choiceText(element);
            row.options.append({text, text});
        }
        row.selection = PB::choice(m_paramValues, key, list);
        return row;
    }
    case TesselParameterKind::IntegerList:
        row.kind = RowKind::integerList;
        return row;
    case TesselParameterKind::NumberList:
        row.kind = RowKind::numberList;
        return row;
    case TesselParameterKind::String:
        break;
    default:
        return row;
    }

    // The picker needs a source with more than one channel. For a mono file, or a source that is
    // not audio, the parameter goes on to the tests below and can still be typed.
    if (FunctionSheetTables::channelSelectionParameters().value(name) == key)
        if (const std::optional<std::int64_t> count = sourceChannelCount(); count && *count > 1) {
            row.kind = RowKind::channels;
            row.channelCount = *count;
            return row;
        }

    const bool existing = FunctionSheetTables::existingKeyParameterPurposes().value(name).contains(key);
    const bool orNew = FunctionSheetTables::existingOrNewKeyParameterPurposes().value(name).contains(key);
    // Three outcomes depend on whether there are keys to offer. With keys, the row is a plain
    // picker or a picker with an extra entry for a new name. Without keys, a parameter that may
    // name a new key becomes a newKey row, and one that needs an existing key falls through to the
    // text row, so a name can still be entered.
    if (existing || orNew) {
        const QStringList keys = offeredKeys(key);
        row.offeredKeys = keys;
        const QString current = PB::text(m_paramValues, key);
        if (!keys.isEmpty() && existing) {
            row.kind = RowKind::existingKey;
            // Only the title changes to "Gap"; the option's id stays the real parameter name,
            // which is what pickKey() stores.
            for (const QString &offered : keys)
                row.options.append(
                    {offered, offered == TesselJoinSimilarGapParameter ? QStringLiteral("Gap") : offered});
            if (!current.isEmpty())
                row.selection = current;
            return row;
        }
        if (!keys.isEmpty()) {
            row.kind = RowKind::existingOrNewKey;
            for (const QString &offered : keys)
                row.options.append({offered, offered});
            row.options.append({newParameterEntry(), newParameterEntry()});
            // Empty text is ambiguous: either nothing has been picked, or the new entry was picked
            // and no name typed yet. m_newKeyChosen tells these apart. Text that is not empty
            // speaks for itself: with "pitch" and "start" offered, "pitch" shows as selected and
            // "loudness" as a new key.
            row.newKeyMode = current.isEmpty() ? m_newKeyChosen.contains(key) : !keys.contains(current);
            if (row.newKeyMode)
                row.selection = newParameterEntry();
            else if (!current.isEmpty())
                row.selection = current;
            return row;
        }
        if (orNew) {
            row.kind = RowKind::newKey;
            return row;
        }
    }
    row.kind = FunctionSheetTables::equationStyleParameters().value(name) == key ? RowKind::formula : RowKind::text;
    return row;
}

// MARK: Edits

void FunctionSheetModel::edited()
{
    emit changed();
}

void FunctionSheetModel::setNumber(const QString &key, double value)
{
    PB::setNumber(m_paramValues, key, value);
    didEdit(key);
    edited();
}

void FunctionSheetModel::setInteger(const QString &key, std::int64_t value)
{
    PB::setInteger(m_paramValues, key, value);
    didEdit(key);
    edited();
}

void FunctionSheetModel::setFlag(const QString &key, bool value)
{
    PB::setFlag(m_paramValues, key, value);
    edited();
}

void FunctionSheetModel::setText(const QString &key, const QString &value)
{
    PB::setText(m_paramValues, key, value);
    edited();
}

// The schema entry is needed to rebuild the list of choices. A key outside the schema changes no
// value, though changed() is still emitted.
void FunctionSheetModel::setChoice(const QString &key, const QString &value)
{
    for (const TesselParameter &parameter : m_schema)
        if (parameter.key() == key) {
            PB::setChoice(m_paramValues, key, choicesFor(parameter), value);
            break;
        }
    edited();
}

void FunctionSheetModel::setIntegerListText(const QString &key, const QString &text)
{
    m_paramValues.insert(key, TCValue(PB::parseIntegerList(text)));
    edited();
}

void FunctionSheetModel::setNumberListText(const QString &key, const QString &text)
{
    m_paramValues.insert(key, TCValue(PB::parseNumberList(text)));
    didEdit(key);
    edited();
}

void FunctionSheetModel::setList(const QString &key, const TCArray &values)
{
    m_paramValues.insert(key, TCValue(values));
    didEdit(key);
    edited();
}

// Picking the new entry clears the stored name and records the pick, since empty text alone would
// make the row fall back to showing no selection. Picking an offered key withdraws that record.
void FunctionSheetModel::pickKey(const QString &key, const QString &id)
{
    const bool startsNew = id == newParameterEntry();
    if (startsNew)
        m_newKeyChosen.insert(key);
    else
        m_newKeyChosen.remove(key);
    PB::setText(m_paramValues, key, startsNew ? QString() : id);
    edited();
}

// Tells syncTimeGrid() which value the user changed, and so which one must give way. The setters
// call it after storing, because the sync reads the new value from m_paramValues. Other functions
// have no linked values and return at once.
void FunctionSheetModel::didEdit(const QString &key)
{
    if (functionName() != u"CreateTimeGrid")
        return;
    if (key == u"blocks")
        syncTimeGrid(m_paramValues, TimeGridEdit::blocksEdited);
    else if (key == u"duration")
        syncTimeGrid(m_paramValues, TimeGridEdit::durationEdited);
    else if (key == u"dividers" || key == u"maxDenominator")
        syncTimeGrid(m_paramValues, TimeGridEdit::gridEdited);
}

// Keeps duration equal to blocks times block length. With a block length of 4, an edited duration
// of 10 needs ceil(2.5) = 3 blocks and becomes 12. An edited block count of 2 gives 8. After a
// grid edit with 5 blocks and duration 10, the count stays 5, as only 3 are needed, and the
// duration becomes 20.
void FunctionSheetModel::syncTimeGrid(TCDictionary &values, TimeGridEdit edit)
{
    TCArray dividers;
    for (const double divider : PB::numbers(values.value(u"dividers")))
        if (divider > 0)
            dividers.append(TCValue(divider));
    // Without a positive divider there is no grid to fit, so blocks and duration are left
    // untouched while the list is being edited.
    if (dividers.isEmpty())
        return;
    const TCValue maxValue = values.value(u"maxDenominator");
    const std::int64_t maxDenominator = maxValue.isNumber() ? maxValue.integerValue() : 32;
    const std::int64_t length
        = TesselTimeGrid::blockLengthForDividers(dividers, std::max<std::int64_t>(maxDenominator, 1), nullptr);
    const TCValue blocksValue = values.value(u"blocks");
    const TCValue durationValue = values.value(u"duration");
    std::int64_t blocks = blocksValue.isNumber() ? blocksValue.integerValue() : 1;
    double duration = durationValue.isNumber() ? durationValue.realValue() : 0.0;
    // When the dividers have no block length, this part is skipped and the values are written back
    // as they were read, with 1 block and duration 0 standing in for entries that are missing or
    // not numbers.
    if (length >= 1) {
        // The small subtraction absorbs rounding in the division: a quotient of 3.0000000001 still
        // needs 3 blocks, not 4. A duration of 0 gives 0 here and is raised to one block below.
        const double needed = std::ceil(duration / double(length) - 1e-9);
        // A duration past the integer range has no block count; both values stay as they are.
        if (!std::isfinite(duration) || !std::isfinite(needed) || needed >= 9.2233720368547758e18)
            return;
        const std::int64_t need = std::max<std::int64_t>(std::int64_t(needed), 1);
        blocks = std::max<std::int64_t>(blocks, 1);
        switch (edit) {
        case TimeGridEdit::durationEdited:
            blocks = need;
            break;
        case TimeGridEdit::gridEdited:
            blocks = std::max(blocks, need);
            break;
        case TimeGridEdit::blocksEdited:
            break;
        }
        // Dividing the limit avoids the overflow that multiplying first could cause, and length is
        // at least 1 here. Returning before the inserts leaves both old values in place, so they
        // never disagree through a half-finished update.
        if (blocks > std::numeric_limits<std::int64_t>::max() / length)
            return;
        duration = double(length * blocks);
    }
    values.insert(QStringLiteral("blocks"), TCValue(blocks));
    values.insert(QStringLiteral("duration"), TCValue(duration));
}

// MARK: Keys and sources

std::optional<QString> FunctionSheetModel::resolvedObjectID(const QString &purpose) const
{
    // An input with no stored choice counts as the event selection, which resolves to the object
    // shown by the active layer. The pool selection may hold several objects and so has no single
    // id. An explicit choice is returned as it is, without a check that the object still exists.
    const QString choice = m_inputChoice.value(purpose, selectionChoice());
    if (choice == poolSelectionChoice())
        return std::nullopt;
    if (choice != selectionChoice())
        return choice;
    if (!m_document)
        return std::nullopt;
    const StripLayer *layer = m_document->strips().activeLayer();
    if (!layer || !layer->objectID)
        return std::nullopt;
    return *layer->objectID;
}

// Gives the objects whose keys are to be offered. Selected events are preferred to the sequence
// that holds them, so the keys are those of the events the run will touch. An empty pool selection
// still counts as resolved; only an input that leads to no object clears the flag. Needs a
// document, which offeredKeys() checks before calling.
QSet<QString> FunctionSheetModel::keyRoots(const QString &purpose, bool &resolved) const
{
    resolved = true;
    const QString choice = m_inputChoice.value(purpose, selectionChoice());
    QSet<QString> roots;
    if (choice == poolSelectionChoice()) {
        for (const TesselObjectPtr &object : m_document->functions().poolSelectionObjects())
            roots.insert(object->uuid());
        return roots;
    }
    if (choice == selectionChoice() && !m_document->strips().selection().isEmpty())
        return m_document->strips().selection();
    if (const std::optional<QString> id = resolvedObjectID(purpose))
        return {*id};
    resolved = false;
    return roots;
}

QStringList FunctionSheetModel::offeredKeys(const QString &key) const
{
    // Rows are rebuilt often and gathering keys walks whole object trees, so the result is kept
    // per parameter, empty lists included. setInputChoice() and documentChanged() clear the cache;
    // a new dependency of this list must clear it too.
    if (const auto cached = m_offeredKeys.find(key); cached != m_offeredKeys.end())
        return *cached;
    const QString &name = functionName();
    const QString existing = FunctionSheetTables::existingKeyParameterPurposes().value(name).value(key);
    const QString orNew = FunctionSheetTables::existingOrNewKeyParameterPurposes().value(name).value(key);
    const QString purpose = !existing.isEmpty() ? existing : orNew;
    QStringList keys;
    if (!purpose.isEmpty() && m_document) {
        bool resolved = false;
        const QSet<QString> roots = keyRoots(purpose, resolved);
        if (resolved)
            keys = m_document->functions().availableParameterKeys(roots, !orNew.isEmpty(), name == u"RemoveParameter");
        // "end" is offered only for the parameter that names an existing key, and only when both
        // "start" and "duration" are there. The append puts it last, so the list is sorted again:
        // duration, pitch, start becomes duration, end, pitch, start.
        if (name == u"CopyValues" && !existing.isEmpty() && keys.contains(QStringLiteral("start"))
            && keys.contains(QStringLiteral("duration")) && !keys.contains(QStringLiteral("end"))) {
            keys.append(QStringLiteral("end"));
            std::sort(keys.begin(), keys.end());
        }
        if (name == u"JoinSimilar")
            keys = FunctionSheetTables::joinSimilarKeys(keys);
    }
    m_offeredKeys.insert(key, keys);
    return keys;
}

// Looks at the input whose purpose is "source". Nothing is returned for an input that resolves to
// no single object, for an object that is not an audio file and for a channel count of zero or
// less.
std::optional<std::int64_t> FunctionSheetModel::sourceChannelCount() const
{
    const std::optional<QString> id = resolvedObjectID(QStringLiteral("source"));
    if (!id || !m_document)
        return std::nullopt;
    const TesselObjectPtr object = m_document->objectIndex().value(*id);
    const auto *audio = dynamic_cast<const AudioFile *>(object.get());
    if (!audio || audio->channelCount() <= 0)
        return std::nullopt;
    return audio->channelCount();
}

void FunctionSheetModel::refreshCollPreview()
{
    if (functionName() != u"Coll2Seq")
        return;
    std::optional<CollSource> source;
    if (!m_inputs.empty() && m_document) {
        const QString entry = m_inputChoice.value(m_inputs.front().purpose());
        TesselObjectPtr object;
        // The pool selection can mix types, so the first data or text file in it stands for the
        // whole in the preview.
        if (entry == poolSelectionChoice()) {
            for (const TesselObjectPtr &selected : m_document->functions().poolSelectionObjects())
                if (selected->isOfType(u"DataFile") || selected->isOfType(u"TextFile")) {
                    object = selected;
                    break;
                }
        } else if (!entry.isEmpty()) {
            object = m_document->objectIndex().value(entry);
        }
        if (object)
            if (const TCValue path = object->valueForKey(u"filePath"); path.isText()) {
                const QFileInfo info(path.text());
                source = CollSource{path.text(), info.lastModified(), info.exists() ? info.size() : -1};
            }
    }
    // Path, modification time and size act as a stamp of the file. This method runs on each
    // document change, and an unchanged stamp spares reading the file again, while a file
    // rewritten on disk is picked up at the next refresh.
    if (source == m_collSource && (source || m_collPreview.isEmpty()))
        return;
    m_collSource = source;
    m_collPreview = source ? Coll2Seq::previewOfFileAtPath(source->path, 3) : QList<QStringList>();
}

// An entry that is missing or not a number leaves the default of TimeGridValues in place.
FunctionSheetModel::TimeGridValues FunctionSheetModel::timeGridValues() const
{
    TimeGridValues values;
    values.dividers = PB::numbers(m_paramValues.value(u"dividers"));
    if (const TCValue blocks = m_paramValues.value(u"blocks"); blocks.isNumber())
        values.blocks = blocks.integerValue();
    if (const TCValue maxDenominator = m_paramValues.value(u"maxDenominator"); maxDenominator.isNumber())
        values.maxDenominator = maxDenominator.integerValue();
    return values;
}

QString FunctionSheetModel::timeGridRefusal() const
{
    if (functionName() != u"CreateTimeGrid")
        return {};
    const TimeGridValues values = timeGridValues();
    TCArray positive;
    for (const double divider : values.dividers)
        if (divider > 0)
            positive.append(TCValue(divider));
    // Dividers that give no block length are not reported here. Past this test the only question
    // is whether the number of points can be made, and the error text from that count is the
    // refusal.
    if (positive.isEmpty() || TesselTimeGrid::blockLengthForDividers(positive, values.maxDenominator, nullptr) < 1)
        return {};
    TesselError error;
    if (TesselTimeGrid::pointCountForDividers(positive, values.blocks, values.maxDenominator, &error) > 0)
        return {};
    return error.message();
}

void FunctionSheetModel::setRefusal(const QString &key, const std::optional<QString> &reason)
{
    // Returning when nothing changes keeps changed() quiet, so a listener that sets the same
    // refusal again in response does not loop. The contains() test matters because value() also
    // gives an empty string for a key without a refusal.
    if (reason ? m_refusals.value(key) == *reason && m_refusals.contains(key) : !m_refusals.contains(key))
        return;
    if (reason)
        m_refusals.insert(key, *reason);
    else
        m_refusals.remove(key);
    edited();
}

std::optional<QString> FunctionSheetModel::refusal(const QString &key) const
{
    const auto found = m_refusals.constFind(key);
    return found == m_refusals.constEnd() ? std::nullopt : std::optional<QString>(*found);
}

// Explains why the duration shown differs from the one typed. Call it after setNumber(), since it
// compares the typed number with the stored one that syncTimeGrid() has adjusted. With blocks of
// 4, typing 10 stores 12 and yields a message; typing 12 yields none.
std::optional<QString> FunctionSheetModel::adjustmentOfTyped(
    const QString &key, const QString &typed, double value) const
{
    if (functionName() != u"CreateTimeGrid" || key != u"duration")
        return std::nullopt;
    const TCValue stored = m_paramValues.value(key);
    if (!stored.isNumber() || stored.realValue() == value)
        return std::nullopt;
    TCArray positive;
    for (const double divider : PB::numbers(m_paramValues.value(u"dividers")))
        if (divider > 0)
            positive.append(TCValue(divider));
    const std::int64_t length = positive.isEmpty()
        ? 0
        : TesselTimeGrid::blockLengthForDividers(positive, std::max<std::int64_t>(timeGridValues().maxDenominator, 1),
              nullptr);
    return QStringLiteral("\u201C") + typed.trimmed() + QStringLiteral("\u201D became ")
        + PB::numberText(stored.realValue()) + QStringLiteral(": the grid is made of whole blocks of ")
        + QString::number(length) + QStringLiteral(" s");
}

// Both key caches are dropped before the signal, because listeners ask for the rows again and
// would otherwise get keys of the former selection. Input choices and parameter values are kept.
void FunctionSheetModel::documentChanged()
{
    m_offeredKeys.clear();
    m_commonEventKeys.reset();
    refreshCollPreview();
    emit changed();
}

// MARK: Readiness and the run

bool FunctionSheetModel::lacksTargetKey() const
{
    // True while a parameter that names an existing or new key is still empty. Table entries
    // absent from the schema are ignored, as the sheet has no row in which to fill them.
    const auto entry = FunctionSheetTables::existingOrNewKeyParameterPurposes().find(functionName());
    if (entry == FunctionSheetTables::existingOrNewKeyParameterPurposes().end())
        return false;
    for (auto key = entry->begin(); key != entry->end(); ++key)
        for (const TesselParameter &parameter : m_schema)
            if (parameter.key() == key.key() && PB::text(m_paramValues, key.key()).isEmpty())
                return true;
    return false;
}

// A batch needs a choice for each input and at least one input that walks the pool selection. Pool
// selection plus one fixed object is ready; two fixed objects are not, since nothing would vary
// between the runs. A function without inputs is never ready for a batch.
bool FunctionSheetModel::lacksBatchInput() const
{
    if (!isBatch())
        return false;
    bool walksPool = false;
    bool missing = false;
    for (const TesselInputDescriptor &input : m_inputs) {
        const QString choice = m_inputChoice.value(input.purpose());
        if (choice.isEmpty())
            missing = true;
        else if (choice == poolSelectionChoice())
            walksPool = true;
    }
    return !walksPool || missing;
}

FunctionSheetModel::RunRequest FunctionSheetModel::commit() const
{
    RunRequest request;
    // The deep copy separates the request from the sheet, so later edits, also inside lists, do
    // not reach a run that has already been handed over.
    request.parameters = m_paramValues.deepCopy();
    if (isBatch()) {
        request.kind = RunRequest::Kind::batch;
        request.batch = m_setup.batch;
        request.target = functionName();
        for (const TesselInputDescriptor &input : m_inputs) {
            const QString choice = m_inputChoice.value(input.purpose(), poolSelectionChoice());
            request.batchInputs.insert(input.purpose(),
                choice == poolSelectionChoice() ? BatchInputChoice::poolSelection() : BatchInputChoice::object(choice));
        }
        return request;
    }
    // An input without a stored choice means the event selection here, but the pool selection in
    // the batch branch above.
    for (const TesselInputDescriptor &input : m_inputs) {
        const QString choice = m_inputChoice.value(input.purpose(), selectionChoice());
        request.inputs.insert(input.purpose(),
            choice == selectionChoice() ? FunctionInputChoice::selection() : FunctionInputChoice::object(choice));
    }
    // Graphs and scripts are named by id and not by title, as FunctionRuns loads them again from
    // their library by that id.
    if (m_setup.graphID) {
        request.kind = RunRequest::Kind::graph;
        request.target = *m_setup.graphID;
    } else if (m_setup.customScriptID) {
        request.kind = RunRequest::Kind::customScript;
        request.target = *m_setup.customScriptID;
    } else {
        request.target = functionName();
    }
    return request;
}

// Works from its arguments alone and reads nothing from the sheet. A batch request must carry its
// target, which commit() puts there and which is dereferenced without a test. The empty
// continuation drops the batch outcome so that all kinds return the same future type.
QFuture<void> FunctionSheetModel::start(TesselDocument &document, const RunRequest &request)
{
    FunctionRuns &runs = document.functions();
    switch (request.kind) {
    case RunRequest::Kind::batch:
        return runs.runBatch(*request.batch, request.parameters, request.batchInputs).then([](const BatchOutcome &) {});
    case RunRequest::Kind::graph:
        return runs.runFunctionGraph(request.target, request.parameters, request.inputs);
    case RunRequest::Kind::customScript:
        return runs.runCustomScript(request.target, request.parameters, request.inputs);
    case RunRequest::Kind::function:
        break;
    }
    return runs.runFunction(request.target, request.parameters, request.inputs);
}
