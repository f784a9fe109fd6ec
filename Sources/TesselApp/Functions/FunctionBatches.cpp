/*
 * Runs one function over the objects selected in the pool and sums the batch up in one message. A
 * BatchTarget makes a new function for each item; runBatch drops the objects that do not fit, then
 * performs the rest one after another, each started when the one before has resolved. Results are
 * held back until the last item is through and then taken into the document together, as one undo
 * step. A shared BatchState carries the work across the asynchronous steps, and its promise
 * delivers the outcome.
 */
#include "TesselApp/Functions/FunctionRuns.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Functions/CustomScriptFunction.h"
#include "TesselApp/Functions/CustomScriptLibrary.h"
#include "TesselApp/Functions/FunctionGraphLibrary.h"
#include "TesselApp/Pool/DocumentPool.h"

#include <TesselCore/TCUndoManager.h>
#include <TesselPluginAPI/Graphs/GraphFunction.h>
#include <TesselPluginAPI/Graphs/TesselFunctionGraph.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>
#include <TesselPlugins/Reductions/Join.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QPromise>

#include <algorithm>

// MARK: Targets

BatchTarget BatchTarget::function(const QString &name)
{
    // The name is looked up only when the function is made, so an unknown one is not noticed here
    // but by the trial instance in runBatch.
    return {name, [name] { return TesselFunctionRegistry::makeFunctionNamed(name); }};
}

std::optional<BatchTarget> BatchTarget::graph(const QString &id, const std::shared_ptr<FunctionGraphLibrary> &library)
{
    const std::shared_ptr<FunctionGraphLibrary> from = library ? library : FunctionGraphLibrary::shared();
    const std::optional<QString> file = from->graphPath(id);
    if (!file)
        return std::nullopt;
    const QString path = *file;
    // Loaded once now to refuse an unreadable graph early and to learn its name; the runs load it
    // again.
    const std::shared_ptr<TesselFunctionGraph> graph = from->load(path);
    if (!graph)
        return std::nullopt;
    const QString name = graph->name().isEmpty() ? QStringLiteral("Function Graph") : graph->name();
    return BatchTarget{name, [from, path]() -> FunctionPtr {
                           // Each item asks the library anew. If the graph can no longer be read
                           // by then, the null answer makes that item fail while the batch goes
                           // on. The captured pointer keeps the library alive until then.
                           const std::shared_ptr<TesselFunctionGraph> again = from->load(path);
                           return again ? std::make_shared<GraphFunction>(again) : nullptr;
                       }};
}

BatchTarget BatchTarget::customScript(const CustomScript &script)
{
    // The closure holds its own copy of the script, so edits in the library during a batch do not
    // reach it. Each item also gets its own console, so once-per-key warnings start afresh.
    return {script.name, [script]() -> FunctionPtr {
                return std::make_shared<CustomScriptFunction>(script, std::make_shared<CustomScriptConsole>());
            }};
}

std::optional<BatchTarget> BatchTarget::resolved(const BatchFunction &function)
{
    // The value is a function name for the first kind and an id for the other two. An unknown id
    // answers none here, whereas an unknown function name still gives a target.
    switch (function.kind) {
    case BatchFunction::Kind::function:
        return BatchTarget::function(function.value);
    case BatchFunction::Kind::graph:
        return graph(function.value, nullptr);
    case BatchFunction::Kind::customScript:
        if (const std::optional<CustomScript> script = CustomScriptLibrary::shared()->load(function.value))
            return customScript(*script);
        return std::nullopt;
    }
    return std::nullopt;
}

// MARK: Candidates and the pool selection

const QSet<QString> &FunctionRuns::alsoTakesAutomation()
{
    static const QSet<QString> names{QStringLiteral("CopyValues"), QStringLiteral("MapValues")};
    return names;
}

QList<FunctionRuns::Candidate> FunctionRuns::functionCandidates(const QString &type, const QString &functionName) const
{
    QList<Candidate> candidates = candidateObjects(type);
    // A text file may stand in for a data file; these come after the exact matches.
    if (type == u"DataFile")
        candidates += candidateObjects(QStringLiteral("TextFile"));
    if (type == u"TesselObject" && alsoTakesAutomation().contains(functionName))
        candidates += candidateObjects(QStringLiteral("Automation"));
    return candidates;
}

TesselObjectList FunctionRuns::poolSelectionObjects() const
{
    const QSet<QString> &selected = m_document.pool().selectedTreeNodeIDs();
    TesselObjectList objects;
    if (selected.isEmpty())
        return objects;
    // Walks the model instead of the set, so the batch runs in document order, and selected ids
    // without an object in the model fall away.
    for (const TesselObjectPtr &object : m_document.model().objects())
        if (selected.contains(object->uuid()))
            objects.push_back(object);
    return objects;
}

namespace {

QSet<QString> candidateIDs(const QList<FunctionRuns::Candidate> &candidates)
{
    QSet<QString> ids;
    for (const FunctionRuns::Candidate &candidate : candidates)
        ids.insert(candidate.id);
    return ids;
}

QString itemName(const TesselObject &object)
{
    const TCValue name = object.valueForKey(u"name");
    return name.isText() ? name.text() : QStringLiteral("untitled");
}

QString counted(qsizetype count, const char *noun)
{
    return QString::number(count) + u' ' + QString::fromLatin1(noun) + (count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

qsizetype FunctionRuns::poolSelectionCount(const QString &type, const QString &functionName) const
{
    const QSet<QString> ids = candidateIDs(functionCandidates(type, functionName));
    const TesselObjectList selected = poolSelectionObjects();
    // Counts only what this input could take: with 5 objects selected and 3 of them candidates,
    // the answer is 3.
    return std::count_if(
        selected.begin(), selected.end(), [&](const TesselObjectPtr &o) { return ids.contains(o->uuid()); });
}

QString FunctionRuns::poolSelectionTitle(qsizetype count)
{
    return QStringLiteral("Pool selection (") + counted(count, "object") + u')';
}

QList<std::optional<BatchInputChoice>> FunctionRuns::batchInitialChoices(
    const QList<QStringList> &candidates, const QSet<QString> &selected)
{
    QList<std::optional<BatchInputChoice>> choices;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        // The first input gets the pool selection even when it has no candidates.
        if (i == 0) {
            choices.append(BatchInputChoice::poolSelection());
            continue;
        }
        if (candidates[i].isEmpty()) {
            choices.append(std::nullopt);
            continue;
        }
        // Further inputs prefer an object outside the selection, so that an item is not paired
        // with itself. With candidates [a, b] for inputs 1 and 2, none for input 3 and a selected,
        // the choices are pool selection, b and none. With both a and b selected, input 2 falls
        // back to a.
        const auto free = std::find_if(
            candidates[i].begin(), candidates[i].end(), [&](const QString &id) { return !selected.contains(id); });
        choices.append(BatchInputChoice::object(free != candidates[i].end() ? *free : candidates[i].first()));
    }
    return choices;
}

// MARK: Running

QString FunctionRuns::batchMessage(const QString &functionName, qsizetype selected, const BatchOutcome &outcome,
    qsizetype files, qsizetype folders, const std::optional<QString> &folder)
{
    // This part, such as "2 files and 1 folder to ~/Out.", serves two different sentences below.
    // It brings its own full stop, so they add none.
    std::optional<QString> wrote;
    if (folder && files + folders >= 1) {
        QStringList parts;
        if (files >= 1)
            parts.append(counted(files, "file"));
        if (folders >= 1)
            parts.append(counted(folders, "folder"));
        QString shown = *folder;
        // The trailing slash keeps "/home/u2" from being shortened when the home folder is
        // "/home/u".
        const QString home = QDir::homePath() + u'/';
        if (shown.startsWith(home))
            shown = QStringLiteral("~/") + shown.mid(home.size());
        wrote = parts.join(QStringLiteral(" and ")) + QStringLiteral(" to ") + shown + u'.';
    }
    QStringList lines;
    // With 5 selected, 3 run, 1 skipped and 1 failed, the first line ends in "ran on 3 of 5
    // selected objects." When nothing was skipped or failed, one short sentence is enough, and
    // what was written takes precedence over the object count.
    if (!outcome.skipped.isEmpty() || !outcome.failed.isEmpty()) {
        lines.append(functionName + QStringLiteral(" ran on ") + QString::number(outcome.ran.size())
            + QStringLiteral(" of ") + QString::number(selected) + QStringLiteral(" selected objects."));
        if (wrote)
            lines.append(QStringLiteral("It wrote ") + *wrote);
        if (!outcome.skipped.isEmpty())
            lines.append(QStringLiteral("Skipped, of a type it does not take: ")
                + outcome.skipped.join(QStringLiteral(", ")) + u'.');
    } else if (wrote) {
        lines.append(functionName + QStringLiteral(" wrote ") + *wrote);
    } else {
        lines.append(functionName + QStringLiteral(" ran on ") + counted(outcome.ran.size(), "object") + u'.');
    }
    if (!outcome.failed.isEmpty()) {
        QStringList problems;
        for (const BatchOutcome::Problem &problem : outcome.failed)
            problems.append(problem.object + QStringLiteral(": ") + problem.text);
        lines.append(QStringLiteral("Failed: ") + problems.join(QStringLiteral("; ")));
    }
    for (const BatchOutcome::Problem &note : outcome.notes)
        lines.append(note.object + QStringLiteral(": ") + note.text);
    return lines.join(u'\n');
}

namespace {

/// One batch between its items.
struct BatchState
{
    BatchTarget target;
    TCDictionary parameters;
    QHash<QString, BatchInputChoice> inputs;
    std::vector<TesselInputDescriptor> descriptors;
    TesselObjectList eligible;
    // Index of the next item to start. It moves on before the item runs, so a failing item is not
    // tried again.
    size_t next = 0;
    // Size of the whole selection including skipped objects, the "of 5" in the message.
    qsizetype selectedCount = 0;
    BatchOutcome outcome;
    // One for the whole batch, so a cancel during one item's export ends the remaining items too.
    std::shared_ptr<BatchExports> exports;
    // Finished runs with their item's label, waiting for the take-in after the last item.
    QList<std::pair<QString, PerformedRun>> kept;
    QPromise<BatchOutcome> promise;
};

void registerSelectionUndo(
    TCUndoManager *undo, QPointer<TesselDocument> document, QSet<QString> to, QSet<QString> back, QString name)
{
    // Each call of the action registers its opposite. With {a} selected before the batch and {b}
    // after it, undoing selects {a} and registers the way back to {b}, so undo and redo can
    // alternate without end.
    undo->registerUndo(document.data(), [undo, document, to, back, name] {
        // The document may be gone by the time the action is called; the guarded pointer is null
        // then.
        if (!document)
            return;
        document->pool().setSelectedTreeNodeIDs(to);
        registerSelectionUndo(undo, document, back, to, name);
        undo->setActionName(name);
    });
}

} // namespace

QFuture<BatchOutcome> FunctionRuns::runBatch(const BatchTarget &target, const TCDictionary &parameters,
    const QHash<QString, BatchInputChoice> &inputs, BatchExports::FolderQuestion askForFolder)
{
    auto state = std::make_shared<BatchState>();
    // The early exits below finish the promise before returning, so the caller gets a future that
    // is already complete.
    state->promise.start();
    QFuture<BatchOutcome> result = state->promise.future();
    auto finish = [state](BatchOutcome outcome) {
        state->promise.addResult(std::move(outcome));
        state->promise.finish();
    };
    DocumentNotices &notices = m_document.notices();
    const QString &name = target.name;
    notices.setFunctionNotice(std::nullopt);
    // A trial instance that is never run: it shows that the function can be made and supplies the
    // input descriptors.
    const FunctionPtr probe = target.make ? target.make() : nullptr;
    if (!probe) {
        notices.setErrorMessage(QStringLiteral("Could not load ") + name + u'.');
        finish({});
        return result;
    }
    state->target = target;
    state->parameters = parameters;
    state->inputs = inputs;
    state->descriptors = probe->inputDescriptors();
    QList<TesselInputDescriptor> batchInputs;
    for (const TesselInputDescriptor &descriptor : state->descriptors) {
        const auto choice = inputs.constFind(descriptor.purpose());
        if (choice != inputs.constEnd() && choice->kind == BatchInputChoice::Kind::poolSelection)
            batchInputs.append(descriptor);
    }
    // With no input set to the pool selection there is nothing to repeat over; the outcome is
    // empty and no message appears.
    if (batchInputs.isEmpty()) {
        finish({});
        return result;
    }
    const TesselObjectList selection = poolSelectionObjects();
    if (selection.empty()) {
        notices.setErrorMessage(name + QStringLiteral(": nothing is selected in the pool."));
        finish({});
        return result;
    }
    state->selectedCount = qsizetype(selection.size());
    TesselObjectList eligible = selection;
    for (const TesselInputDescriptor &input : std::as_const(batchInputs)) {
        // An item goes into every batch input at once, so it must fit them all. If the first input
        // takes A and B and the second B and C, only B is run, and A and C are reported as
        // skipped.
        const QSet<QString> ids = candidateIDs(functionCandidates(input.type(), name));
        std::erase_if(eligible, [&](const TesselObjectPtr &o) { return !ids.contains(o->uuid()); });
    }
    for (const TesselObjectPtr &object : selection)
        if (std::find(eligible.begin(), eligible.end(), object) == eligible.end())
            state->outcome.skipped.append(itemName(*object));
    if (eligible.empty()) {
        QSet<QString> types;
        for (const TesselInputDescriptor &input : std::as_const(batchInputs))
            types.insert(input.type() == u"TesselObject" ? QStringLiteral("Sequence") : input.type());
        QStringList sortedTypes(types.begin(), types.end());
        // A QSet has no fixed order; sorting keeps the message the same from run to run.
        std::sort(sortedTypes.begin(), sortedTypes.end());
        notices.setErrorMessage(name + QStringLiteral(": none of the selected objects can go in, it takes ")
            + sortedTypes.join(QStringLiteral(" and ")) + QStringLiteral(". Nothing was run."));
        BatchOutcome skippedAll;
        skippedAll.skipped = state->outcome.skipped;
        finish(skippedAll);
        return result;
    }
    state->eligible = eligible;
    // The folder dialog is only the default; a question passed in by the caller replaces it.
    if (!askForFolder)
        askForFolder = [] {
            return TesselAppFunctionContext::chooseOutputDirectory(
                QStringLiteral("Choose a folder for the exported files."));
        };
    state->exports = std::make_shared<BatchExports>(std::move(askForFolder));

    // The step refers to itself weakly, because a strong reference would form a cycle that keeps
    // the state alive forever. Something else must therefore own it while it runs: first the local
    // variable here, later the continuation of the pending item.
    auto step = std::make_shared<std::function<void()>>();
    *step = [this, state, weakStep = std::weak_ptr<std::function<void()>>(step)] {
        DocumentNotices &notices = m_document.notices();
        const QString &name = state->target.name;
        if (state->next < state->eligible.size()) {
            const TesselObjectPtr item = state->eligible[state->next++];
            const QString label = itemName(*item);
            // Every kept run holds on to its function until the take-in, so items cannot share
            // one.
            const FunctionPtr fn = state->target.make ? state->target.make() : nullptr;
            if (!fn) {
                state->outcome.failed.append({label, QStringLiteral("could not load ") + name});
                // There is no run to wait for, so the next item starts directly.
                return (*weakStep.lock())();
            }
            FunctionInputs itemInputs;
            for (const TesselInputDescriptor &descriptor : state->descriptors) {
                const auto choice = state->inputs.constFind(descriptor.purpose());
                // Only an input with a fixed object keeps that object. Inputs set to the pool
                // selection, and those without a choice, get the current item.
                const bool fixed = choice != state->inputs.constEnd() && choice->kind == BatchInputChoice::Kind::object;
                itemInputs.insert(descriptor.purpose(), FunctionInputChoice::object(fixed ? choice->id : item->uuid()));
            }
            notices.setFunctionNotice(std::nullopt);
            // The take-in matches exported files to their item by this label, so it is set before
            // the run starts.
            state->exports->object = label;
            // This strong reference, captured by the continuation, keeps the step alive after
            // runBatch has returned.
            const std::shared_ptr<std::function<void()>> resume = weakStep.lock();
            // With this object as context, the continuation runs in its thread and is not called
            // once it has been destroyed.
            performResolved(fn, name, state->parameters, itemInputs, state->exports)
                .then(this, [this, state, label, resume](const std::shared_ptr<PerformedRun> &run) {
                    DocumentNotices &notices = m_document.notices();
                    // A cancel drops the whole batch: runs already kept are not taken into the
                    // document, and the outcome carries nothing but the cancelled flag.
                    if (state->exports->cancelled()) {
                        if (run) {
                            run->ctx->holdsProgressUntilFinished = false;
                            run->ctx->endProgress();
                        }
                        notices.setFunctionNotice(std::nullopt);
                        BatchOutcome cancelled;
                        cancelled.cancelled = true;
                        state->promise.addResult(cancelled);
                        state->promise.finish();
                        return;
                    }
                    if (run) {
                        // The take-in may be many items away, so the item's progress is ended now
                        // rather than when its run is finished.
                        run->ctx->holdsProgressUntilFinished = false;
                        run->ctx->endProgress();
                        state->kept.append({label, *run});
                    } else {
                        // The reason for a failed run is read from the function notice. It was
                        // cleared before the run, so the text of an earlier item cannot turn up
                        // here.
                        state->outcome.failed.append(
                            {label, notices.functionNotice().value_or(QStringLiteral("it could not run"))});
                    }
                    (*resume)();
                });
            return;
        }

        // Take-in: every result at once, as one undo step.
        DocumentPool &pool = m_document.pool();
        TCUndoManager *undo = m_document.undoManager;
        const QString actionName = QStringLiteral("Batch ") + name;
        const QSet<QString> before = pool.selectedTreeNodeIDs();
        // A group is opened only if some run has output to add. Otherwise a batch that merely
        // exports files would leave an undo step with nothing to undo. A Join that found nothing
        // to join counts as having no output.
        const bool grouped = undo && std::any_of(state->kept.begin(), state->kept.end(), [](const auto &kept) {
            const PerformedRun &run = kept.second;
            const auto *join = dynamic_cast<const Join *>(run.fn.get());
            return run.fn->output() && !(join && join->nothingToJoin());
        });
        if (grouped)
            undo->beginUndoGrouping();
        auto exportedFor = [&](const QString &label) {
            return std::any_of(state->exports->given().begin(), state->exports->given().end(),
                [&](const BatchExports::Given &given) { return given.object == label; });
        };
        for (const auto &[label, run] : std::as_const(state->kept)) {
            notices.setFunctionNotice(std::nullopt);
            const bool taken = finishRunResolved(run, false);
            const std::optional<QString> notice = notices.functionNotice();
            const QStringList errors = run.ctx->reportedErrors();
            // Reported errors decide first, even if output was taken. Without errors, an item
            // counts as run when its output was taken or it reported a notice; one with neither is
            // a failure, since nothing came of it.
            if (!errors.isEmpty()) {
                state->outcome.failed.append({label, errors.first()});
            } else if (taken || !run.ctx->reportedNotices().isEmpty()) {
                state->outcome.ran.append(label);
                // For an item with exports the notice is left out, because the summary already
                // tells what was written.
                if (notice && !exportedFor(label))
                    state->outcome.notes.append({label, *notice});
            } else {
                state->outcome.failed.append({label, notice.value_or(name + QStringLiteral(" produced no output."))});
            }
        }
        if (grouped) {
            // Registered inside the group, so a single undo takes back the results and also
            // restores the selection from before the batch.
            registerSelectionUndo(
                undo, QPointer<TesselDocument>(&m_document), before, pool.selectedTreeNodeIDs(), actionName);
            undo->setActionName(actionName);
            undo->endUndoGrouping();
        }

        // Only what is really there counts: a location handed out and never written is no file.
        qsizetype files = 0;
        qsizetype folders = 0;
        for (const BatchExports::Given &given : state->exports->given()) {
            // Exports of a failed item are not counted, even when their files exist.
            if (!state->outcome.ran.contains(given.object) || !QFileInfo::exists(given.path))
                continue;
            ++(given.isFolder ? folders : files);
        }
        // If the folder question never came up, no folder is passed and the message says nothing
        // about writing.
        const QString message = batchMessage(name, state->selectedCount, state->outcome, files, folders,
            state->exports->asked() ? state->exports->folder() : std::nullopt);
        // One skipped or failed item is enough to show the summary as an error; only a complete
        // batch ends in a plain notice. Either way the last item's own notice is replaced.
        if (!state->outcome.skipped.isEmpty() || !state->outcome.failed.isEmpty()) {
            notices.setFunctionNotice(std::nullopt);
            notices.setErrorMessage(message);
        } else {
            notices.setFunctionNotice(message);
        }
        // Finished last, so whoever waits on the future finds the results taken in and the message
        // set.
        state->promise.addResult(state->outcome);
        state->promise.finish();
    };
    (*step)();
    return result;
}
