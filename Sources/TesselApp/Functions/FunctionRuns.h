#pragma once

#include "TesselApp/Functions/BatchTarget.h"
#include "TesselApp/Functions/FunctionInputChoice.h"
#include "TesselApp/Functions/PerformedRun.h"
#include "TesselApp/Functions/TesselRecipeContext.h"

#include <TesselCore/TCValue.h>

#include <QtCore/QFuture>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <memory>
#include <optional>

class FunctionGraphLibrary;
struct CustomScript;
class TesselDocument;

/// The document's function runs: a registered function, a saved graph or a custom script performs
/// on detached copies of pool objects or of the selected events, off the main thread, and its
/// result comes back as one undo step. Everything here runs on the main thread; the futures
/// finish once the result has been taken in or the run has failed (the notice says which).
class FunctionRuns : public QObject
{
    Q_OBJECT

public:
    explicit FunctionRuns(TesselDocument &document);
    ~FunctionRuns() override;

    /// The function registered under `name`; an unknown name does nothing and leaves the notice empty.
    QFuture<void> runFunction(const QString &name, const TCDictionary &parameters, const FunctionInputs &inputs);
    /// Loads the saved graph `id` from `library` (none: the shared one) and runs it like a function.
    QFuture<void> runFunctionGraph(const QString &id, const TCDictionary &parameters, const FunctionInputs &inputs,
        const std::shared_ptr<FunctionGraphLibrary> &library = nullptr);
    /// Loads the custom script `id` from the shared script library and runs it like a function.
    QFuture<void> runCustomScript(const QString &id, const TCDictionary &parameters, const FunctionInputs &inputs);
    /// Runs a script value in hand; leaves the notice as it is before the run.
    QFuture<void> runCustomScript(
        const CustomScript &script, const TCDictionary &parameters, const FunctionInputs &inputs);

    /// Binds the inputs to fresh copies, sets the parameters, attaches a new context and performs
    /// off the main thread. Null (with the reason in the notice) when an input cannot be bound,
    /// and null when the document closed while the function performed. Shared: a large run's lists
    /// are tens of thousands of counts to copy.
    QFuture<std::shared_ptr<PerformedRun>> performResolved(const FunctionPtr &function, const QString &name,
        const TCDictionary &parameters, const FunctionInputs &inputs,
        const std::shared_ptr<BatchExports> &exports = nullptr);
    /// Takes the output into the document: as a new pool object, or spliced in place of the
    /// selected events within one gesture. Answers whether anything was taken in.
    bool finishRunResolved(const PerformedRun &run, bool announcing);

    /// Whether the active layer shows an object of the document.
    bool canRunFunction();
    /// canRunFunction, and the event selection is not empty.
    bool canRunOnSelection();
    /// The keys every selected child of the edited sequence holds, less the hidden keys, "colour",
    /// "type" and keys ending in "Offset"; sorted.
    QStringList commonEventKeys();
    /// The keys of the given objects and their descendants, less the hidden keys, "colour",
    /// "type", keys ending in "Offset" or "Link", and (as asked) the written-by-analysis and
    /// non-removable keys; sorted.
    QStringList availableParameterKeys(const QSet<QString> &ids, bool forWriting, bool excludingNonRemovable);
    /// Sorts the children by "start", then each child's, depth first.
    static void sortChronologicallyRecursive(TesselObject &object);

    /// A pool object offered for a function input.
    struct Candidate
    {
        QString id;
        /// The "name" value when it is text, else "untitled".
        QString name;
        friend bool operator==(const Candidate &, const Candidate &) = default;
    };
    /// The top-level pool objects whose type is exactly `type`, in pool order; nested objects are
    /// never offered.
    QList<Candidate> candidateObjects(const QString &type) const;

    // Batch runs.
    /// The candidates of the type; "DataFile" also takes text files, and "TesselObject" takes
    /// automations for the functions that read them.
    QList<Candidate> functionCandidates(const QString &type, const QString &functionName) const;
    /// The selected top-level pool objects, in pool order.
    TesselObjectList poolSelectionObjects() const;
    qsizetype poolSelectionCount(const QString &type, const QString &functionName) const;
    /// "Pool selection (1 object)", "Pool selection (4 objects)".
    static QString poolSelectionTitle(qsizetype count);
    /// Per input: the pool selection for the first, none without candidates, else the first
    /// candidate not selected (the first candidate when all are).
    static QList<std::optional<BatchInputChoice>> batchInitialChoices(
        const QList<QStringList> &candidates, const QSet<QString> &selected);
    /// Runs the target once per eligible selected pool object, exports into one folder asked for
    /// once, takes every result in as one undo step "Batch <name>" and shows one summary.
    QFuture<BatchOutcome> runBatch(const BatchTarget &target, const TCDictionary &parameters,
        const QHash<QString, BatchInputChoice> &inputs, BatchExports::FolderQuestion askForFolder = {});
    /// The summary of a batch; `folder` is written with the home folder as "~".
    static QString batchMessage(const QString &functionName, qsizetype selected, const BatchOutcome &outcome,
        qsizetype files, qsizetype folders, const std::optional<QString> &folder);

    /// The functions whose plain object input also takes automations.
    static const QSet<QString> &alsoTakesAutomation();

    // Kitchen sessions.
    /// A new instance of the pot's recipe with the pot's parameters, bound to a context over the
    /// pot's jelly and pantry; none (and no trace) when the pot cannot host one.
    std::optional<KitchenSession> beginKitchenSession(const QString &potID);
    /// Writes the recipe's parameters into the pot, exactly; no undo, no notice. A pot deleted
    /// meanwhile is left alone.
    void endKitchenSession(const Recipe &recipe, const QString &potID);

private:
    QFuture<void> performAndFinish(
        const FunctionPtr &function, const QString &name, const TCDictionary &parameters, const FunctionInputs &inputs);
    /// The finishing road of a single run: the last task, the short pause, the take-in, the end of
    /// the progress entry.
    QFuture<void> finishRun(const PerformedRun &run);
    void takeInAsNewObject(const PerformedRun &run, const TesselObjectPtr &output, bool announcing);
    void splice(const PerformedRun &run, const TesselObjectPtr &output);
    /// Whether the splice can still land: the host is in the document, is the edited sequence and
    /// holds every target.
    bool spliceStillFits(const PerformedRun::Splice &splice);

    TesselDocument &m_document;
};
