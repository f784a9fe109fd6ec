#pragma once

#include "TesselApp/Functions/BatchTarget.h"
#include "TesselApp/Functions/FunctionInputChoice.h"
#include "TesselApp/Functions/FunctionRuns.h"

#include <TesselCore/TCValue.h>
#include <TesselPluginAPI/Functions/Function.h>

#include <QtCore/QDateTime>
#include <QtCore/QFuture>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <optional>

class TesselDocument;
class TesselPreferences;

/// The state and rules of one function sheet: what it runs, the input choices, the parameter
/// values and the rows they make. The window only draws what this answers and hands edits back;
/// `changed()` follows every edit and every change of the document that the rows read.
class FunctionSheetModel : public QObject
{
    Q_OBJECT

public:
    /// What a sheet is opened on.
    struct Setup
    {
        QString functionName;
        FunctionPtr fn;
        bool selectionOnly = false;
        std::optional<QString> graphID;
        std::optional<QString> customScriptID;
        std::optional<BatchTarget> batch;
        /// The window's title.
        QString title;
        int rowCount = 0;
        bool hasTimeGridPreview = false;
        double idealWidth = 400;
    };
    /// A registered function (a plain function when the name is unknown).
    static Setup forFunction(const QString &name, bool selectionOnly);
    /// A saved graph of the shared library; a plain function titled "Function Graph" when it does not load.
    static Setup forGraph(const QString &id);
    /// None when the target cannot be resolved.
    static std::optional<Setup> forBatch(const BatchFunction &batch);
    /// A custom script of the shared library; a plain function titled "Custom Script" when it is not there.
    static Setup forCustomScript(const QString &id, bool inPool);

    /// "•poolSelection", "•selection": the two choice texts that are no object id.
    static QString poolSelectionChoice() { return QStringLiteral("\u2022poolSelection"); }
    static QString selectionChoice() { return QStringLiteral("\u2022selection"); }
    static QString newParameterEntry() { return QStringLiteral("\u2022 New parameter\u2026"); }

    FunctionSheetModel(TesselDocument &document, Setup setup, QObject *parent = nullptr);
    ~FunctionSheetModel() override;

    /// The opening steps: defaults, the grid coupling, preference values, input choices. Answers
    /// the parameter whose field takes the focus shortly after, if any.
    std::optional<QString> open(const TesselPreferences *preferences);

    TesselDocument *document() const;
    const Setup &setup() const { return m_setup; }
    const QString &functionName() const { return m_setup.functionName; }
    const Function &fn() const { return *m_setup.fn; }
    bool isBatch() const { return m_setup.batch.has_value(); }
    const QHash<QString, QString> &inputChoice() const { return m_inputChoice; }
    const TCDictionary &paramValues() const { return m_paramValues; }
    const QSet<QString> &newKeyChosen() const { return m_newKeyChosen; }

    // What the sheet shows.
    /// "Runs on: 3 selected events." for selection sheets with a plain object input; else empty.
    QString selectionContext() const;
    bool showsInputs() const;
    bool showsParameters() const { return !m_schema.empty(); }
    /// "No parameters — this just runs." when it applies, else empty.
    QString noParametersLine() const;

    struct MenuOption
    {
        QString id;
        QString title;
        friend bool operator==(const MenuOption &, const MenuOption &) = default;
    };
    struct InputRow
    {
        QString purpose;
        QString label;
        QList<MenuOption> options;
        /// What the menu shows; the placeholder "— none on hand —" when it matches no option.
        QString shownChoice;
        friend bool operator==(const InputRow &, const InputRow &) = default;
    };
    QList<InputRow> inputRows() const;
    std::optional<QString> poolSelectionDefault(const QString &type) const;
    void setInputChoice(const QString &purpose, const QString &choice);

    enum class RowKind {
        none,
        number,
        transposition,
        integer,
        flag,
        choice,
        integerList,
        numberList,
        channels,
        existingKey,
        existingOrNewKey,
        newKey,
        formula,
        text,
        collMatrix,
    };
    struct ParameterRow
    {
        QString key;
        QString label;
        RowKind kind = RowKind::none;
        bool enabled = true;
        /// Choice and key menus.
        QList<MenuOption> options;
        std::optional<QString> selection;
        /// Existing-or-new rows: the name row is open.
        bool newKeyMode = false;
        /// The offered keys, for the suggestion menu's present marks.
        QStringList offeredKeys;
        std::int64_t channelCount = 0;
        friend bool operator==(const ParameterRow &, const ParameterRow &) = default;
    };
    QList<ParameterRow> parameterRows() const;
    ParameterRow parameterRow(const TesselParameter &parameter) const;

    // Edits through the typed bindings.
    void setNumber(const QString &key, double value);
    void setInteger(const QString &key, std::int64_t value);
    void setFlag(const QString &key, bool value);
    void setText(const QString &key, const QString &value);
    void setChoice(const QString &key, const QString &value);
    void setIntegerListText(const QString &key, const QString &text);
    void setNumberListText(const QString &key, const QString &text);
    /// A list already read from a field, whole numbers or numbers.
    void setList(const QString &key, const TCArray &values);
    /// A pick in a key menu; "• New parameter…" empties the value and opens the name row.
    void pickKey(const QString &key, const QString &id);
    /// The choice list of a choice parameter (ColourByKey's "key" offers the common event keys).
    TCArray choicesFor(const TesselParameter &parameter) const;

    // Keys, channels, previews.
    QStringList offeredKeys(const QString &key) const;
    std::optional<QString> resolvedObjectID(const QString &purpose) const;
    std::optional<std::int64_t> sourceChannelCount() const;
    /// The first values of the chosen coll file's columns (at most three each).
    const QList<QStringList> &collPreview() const { return m_collPreview; }
    struct TimeGridValues
    {
        std::vector<double> dividers;
        std::int64_t blocks = 1;
        std::int64_t maxDenominator = 32;
    };
    TimeGridValues timeGridValues() const;
    /// Why the CreateTimeGrid parameters cannot be run: the grid would pass its size limit; empty otherwise.
    QString timeGridRefusal() const;

    enum class TimeGridEdit { blocksEdited, durationEdited, gridEdited };
    /// Keeps "blocks" and "duration" of CreateTimeGrid on a whole number of grid blocks.
    static void syncTimeGrid(TCDictionary &values, TimeGridEdit edit);

    // Readiness and the run.
    bool lacksTargetKey() const;
    bool lacksBatchInput() const;
    bool canRun() const
    {
        return !lacksTargetKey() && !lacksBatchInput() && timeGridRefusal().isEmpty() && m_refusals.isEmpty();
    }
    /// Why the text last typed into a parameter's field was refused, none once a text was taken: the
    /// sheet does not run while a field shows a refusal, as its run would take another value.
    void setRefusal(const QString &key, const std::optional<QString> &reason);
    std::optional<QString> refusal(const QString &key) const;
    /// What a value typed under `key` became other than typed, said beside the field: a duration of
    /// CreateTimeGrid goes to whole blocks of the grid. None when it was taken as typed.
    std::optional<QString> adjustmentOfTyped(const QString &key, const QString &typed, double value) const;

    /// What Run hands to the document.
    struct RunRequest
    {
        enum class Kind { function, graph, customScript, batch };
        Kind kind = Kind::function;
        /// Function name, graph id or script id.
        QString target;
        TCDictionary parameters;
        FunctionInputs inputs;
        QHash<QString, BatchInputChoice> batchInputs;
        std::optional<BatchTarget> batch;
    };
    RunRequest commit() const;
    /// Starts the request's run on the document; the sheet does not wait for it.
    static QFuture<void> start(TesselDocument &document, const RunRequest &request);

    /// Drops what was computed from the document (keys offered, the coll preview) and says so.
    void documentChanged();

signals:
    void changed();

private:
    QList<FunctionRuns::Candidate> candidates(const QString &type) const;
    QSet<QString> keyRoots(const QString &purpose, bool &resolved) const;
    void didEdit(const QString &key);
    void refreshCollPreview();
    void edited();

    QPointer<TesselDocument> m_document;
    Setup m_setup;
    std::vector<TesselInputDescriptor> m_inputs;
    std::vector<TesselParameter> m_schema;
    QHash<QString, QString> m_inputChoice;
    TCDictionary m_paramValues;
    QSet<QString> m_newKeyChosen;
    QHash<QString, QString> m_refusals;

    mutable QHash<QString, QStringList> m_offeredKeys;
    mutable std::optional<QStringList> m_commonEventKeys;
    QList<QStringList> m_collPreview;
    struct CollSource
    {
        QString path;
        QDateTime modified;
        qint64 size = -1;
        friend bool operator==(const CollSource &, const CollSource &) = default;
    };
    std::optional<CollSource> m_collSource;
};
