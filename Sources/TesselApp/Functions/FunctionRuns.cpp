#include "TesselApp/Functions/FunctionRuns.h"

#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Document/ContinueWhile.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/FetchedAhead.h"
#include "TesselApp/Document/ReleasedInSlices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Functions/CustomScriptFunction.h"
#include "TesselApp/Functions/CustomScriptLibrary.h"
#include "TesselApp/Functions/FunctionGraphLibrary.h"
#include "TesselApp/Links/DocumentLinks.h"
#include "TesselApp/Links/InspectorKeyTables.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Pool/FunctionResultIdentity.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/Alias.h>
#include <TesselCore/ObjectModel/Automation.h>
#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/TCNotificationCenter.h>
#include <TesselCore/TCParallelChunks.h>
#include <TesselPluginAPI/Graphs/GraphFunction.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>
#include <TesselPlugins/Reductions/Join.h>

#include <QtConcurrent/QtConcurrent>
#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtCore/QPromise>
#include <QtCore/QTimer>

#include <algorithm>
#include <chrono>
#include <exception>
#include <tuple>
#include <utility>

namespace {

template <class T> QFuture<T> finishedFuture(std::optional<T> value = std::nullopt)
{
    QPromise<T> promise;
    promise.start();
    if (value)
        promise.addResult(std::move(*value));
    promise.finish();
    return promise.future();
}

QFuture<void> finishedFuture()
{
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

void appendNotice(DocumentNotices &notices, const QString &notice)
{
    const std::optional<QString> &current = notices.functionNotice();
    notices.setFunctionNotice(current ? *current + u' ' + notice : notice);
}

/// The ids of `object`'s subtree into `ids`, and whether an object of it locks a key.
void noteGathered(const TesselObject &object, QSet<QString> &ids, bool &locksAnyKey)
{
    if (QString id = object.uuid(); !id.isEmpty())
        ids.insert(std::move(id));
    locksAnyKey = locksAnyKey || !object.ownLockedKeys().isEmpty();
    for (const TesselObjectPtr &child : object.subObjects())
        noteGathered(*child, ids, locksAnyKey);
}

/// What binding gathers, descriptor by descriptor, until the function can perform.
struct Binding
{
    FunctionPtr fn;
    QString name;
    TCDictionary parameters;
    FunctionInputs inputs;
    std::vector<TesselInputDescriptor> descriptors;
    size_t next = 0;
    QList<std::pair<QString, TesselObjectPtr>> bound;
    QHash<QString, double> offsets;
    PerformedRun run;
    TesselObjectList objectInputs;
    /// Whether the phase of the current descriptor's FFT has been seen to.
    bool phaseChecked = false;
    /// The selected events being copied for the current descriptor, over as many turns as it takes.
    struct Gathering
    {
        TesselObjectPtr host;
        TesselObjectList targets;
        TesselObjectPtr container = TesselObject::make<TesselObject>();
        std::size_t next = 0;
        std::tuple<qint64, qint64, qint64> revisions;
        std::uint64_t hostRevision = 0;
        QSet<QString> ids;
        bool locksAnyKey = false;
        bool holdsChildren = false;
        QStringList targetIDs;
        QSet<QString> selection;
    };
    std::optional<Gathering> gathering;
    /// The gathered targets' ids in their order, for the results to be read against.
    QStringList targetIDs;
    /// Containers of gathered copies, which nothing of the document holds: their duration is
    /// brought up to date (and their events put in order, where the flag says) on the function's
    /// thread, before it runs, rather than in the window's turn.
    std::vector<std::pair<TesselObjectPtr, bool>> preparedOffThread;
    std::shared_ptr<BatchExports> exports;
    std::shared_ptr<QPromise<std::shared_ptr<PerformedRun>>> promise;
};

} // namespace

FunctionRuns::FunctionRuns(TesselDocument &document)
    : m_document(document)
{
    const QPointer<TesselDocument> held(&document);
    TesselAppFunctionContext::documentFileLocator() = [held]() -> std::optional<QString> {
        if (!held)
            return std::nullopt;
        return held->currentDocumentURL();
    };
}

FunctionRuns::~FunctionRuns() = default;

// MARK: Entry points

QFuture<void> FunctionRuns::runFunction(
    const QString &name, const TCDictionary &parameters, const FunctionInputs &inputs)
{
    m_document.notices().setFunctionNotice(std::nullopt);
    const FunctionPtr function = TesselFunctionRegistry::makeFunctionNamed(name);
    if (!function)
        return finishedFuture();
    return performAndFinish(function, name, parameters, inputs);
}

QFuture<void> FunctionRuns::runFunctionGraph(const QString &id, const TCDictionary &parameters,
    const FunctionInputs &inputs, const std::shared_ptr<FunctionGraphLibrary> &library)
{
    m_document.notices().setFunctionNotice(std::nullopt);
    const std::shared_ptr<FunctionGraphLibrary> from = library ? library : FunctionGraphLibrary::shared();
    std::shared_ptr<TesselFunctionGraph> graph;
    if (const std::optional<QString> path = from->graphPath(id))
        graph = from->load(*path);
    if (!graph) {
        m_document.notices().setFunctionNotice(QStringLiteral("Could not load that function graph."));
        return finishedFuture();
    }
    const QString name = graph->name().isEmpty() ? QStringLiteral("Function Graph") : graph->name();
    return performAndFinish(std::make_shared<GraphFunction>(graph), name, parameters, inputs);
}

QFuture<void> FunctionRuns::runCustomScript(
    const QString &id, const TCDictionary &parameters, const FunctionInputs &inputs)
{
    m_document.notices().setFunctionNotice(std::nullopt);
    const std::optional<CustomScript> script = CustomScriptLibrary::shared()->load(id);
    if (!script) {
        m_document.notices().setFunctionNotice(QStringLiteral("Could not load that custom script."));
        return finishedFuture();
    }
    return runCustomScript(*script, parameters, inputs);
}

QFuture<void> FunctionRuns::runCustomScript(
    const CustomScript &script, const TCDictionary &parameters, const FunctionInputs &inputs)
{
    auto function = std::make_shared<CustomScriptFunction>(script, std::make_shared<CustomScriptConsole>());
    return performAndFinish(function, script.name, parameters, inputs);
}

QFuture<void> FunctionRuns::performAndFinish(
    const FunctionPtr &function, const QString &name, const TCDictionary &parameters, const FunctionInputs &inputs)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    // A run whose document closed meanwhile ends with nothing taken in.
    const auto end = [promise] { promise->finish(); };
    continueWhile(
        performResolved(function, name, parameters, inputs), this,
        [this, promise, end](const std::shared_ptr<PerformedRun> &run) {
            if (!run) {
                promise->finish();
                return;
            }
            continueWhile(finishRun(*run), this, end, end);
            // The run's holds of the targets and the originals go with the rest, a slice per turn.
            if (run->splice)
                releaseInSlices(this, std::move(run->splice->targets));
            releaseInSlices(this, std::move(run->copiedOriginals));
        },
        end);
    return done;
}

QFuture<void> FunctionRuns::finishRun(const PerformedRun &run)
{
    run.ctx->continueProgress(QStringLiteral("Adding the result\u2026"));
    const auto takeInRun = [this](const PerformedRun &taken) {
        finishRunResolved(taken, true);
        taken.ctx->holdsProgressUntilFinished = false;
        taken.ctx->endProgress();
    };
    // Taken in now, the run is not copied: a large one's lists are tens of thousands of counts to
    // take and give back again inside the turn.
    if (!run.ctx->progressID()) {
        takeInRun(run);
        return finishedFuture();
    }
    auto takeIn = [takeInRun, run] { takeInRun(run); };
    // A short pause lets the entry show the new text before the main thread is busy.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    QTimer::singleShot(50, this, [takeIn, promise] {
        takeIn();
        promise->finish();
    });
    return done;
}

// MARK: Binding and performing

void FunctionRuns::sortChronologicallyRecursive(TesselObject &object)
{
    object.sortChronologically();
    for (const TesselObjectPtr &child : object.subObjects())
        sortChronologicallyRecursive(*child);
}

QFuture<std::shared_ptr<PerformedRun>> FunctionRuns::performResolved(const FunctionPtr &function, const QString &name,
    const TCDictionary &parameters, const FunctionInputs &inputs, const std::shared_ptr<BatchExports> &exports)
{
    auto binding = std::make_shared<Binding>();
    binding->fn = function;
    binding->name = name;
    binding->parameters = parameters;
    binding->inputs = inputs;
    binding->descriptors = function->inputDescriptors();
    binding->run.fn = function;
    binding->run.name = name;
    binding->exports = exports;
    binding->promise = std::make_shared<QPromise<std::shared_ptr<PerformedRun>>>();
    binding->promise->start();
    QFuture<std::shared_ptr<PerformedRun>> result = binding->promise->future();

    // Each step binds descriptors until one needs the phase analysed, which resumes it later.
    auto step = std::make_shared<std::function<void()>>();
    *step = [this, binding, weakStep = std::weak_ptr<std::function<void()>>(step)] {
        DocumentNotices &notices = m_document.notices();
        auto fail = [&](const QString &message) {
            notices.setFunctionNotice(binding->name + message);
            binding->promise->addResult(nullptr);
            binding->promise->finish();
        };
        for (; binding->next < binding->descriptors.size(); ++binding->next, binding->phaseChecked = false) {
            const TesselInputDescriptor &descriptor = binding->descriptors[binding->next];
            const QString &purpose = descriptor.purpose();
            const QString &type = descriptor.type();
            const auto choice = binding->inputs.constFind(purpose);
            if (choice != binding->inputs.constEnd() && choice->isObject()) {
                const TesselObjectPtr object = m_document.objectIndex().value(choice->id);
                if (!object)
                    return fail(QStringLiteral(": no ") + quoted(purpose) + QStringLiteral(" (") + type
                        + QStringLiteral(") is available to bind."));
                if (!binding->phaseChecked && binding->fn->needsFFTPhase()) {
                    if (auto fft = std::dynamic_pointer_cast<FFT>(object)) {
                        binding->phaseChecked = true;
                        const std::shared_ptr<std::function<void()>> resume = weakStep.lock();
                        continueWhile(m_document.pool().analyseForPhaseIfNeeded(fft,
                                          QStringLiteral("Analysing for ") + binding->name + QStringLiteral("\u2026")),
                            this, [resume] { (*resume)(); },
                            [binding] {
                                // The document closed during the analysis: the run ends unbound.
                                binding->promise->addResult(nullptr);
                                binding->promise->finish();
                            });
                        return;
                    }
                }
                const TesselObjectPtr copy = object->copy();
                if (!copy)
                    return fail(QStringLiteral(": couldn't copy ") + quoted(purpose) + u'.');
                const TCValue objectName = object->valueForKey(u"name");
                if (objectName.isText())
                    binding->run.copiedInputNames.append(objectName.text());
                FunctionResultIdentity::markSources(*copy, *object);
                binding->run.copiedOriginals.push_back(object);
                binding->objectInputs.push_back(object);
                if (type == u"TesselObject")
                    sortChronologicallyRecursive(*copy);
                binding->bound.append({purpose, copy});
                binding->offsets.insert(purpose, object->offsetForKey(u"start"));
                continue;
            }
            DocumentPool &pool = m_document.pool();
            const std::tuple<qint64, qint64, qint64> revisions{
                m_document.editRevision, pool.structureRevision(), pool.poolTreeRevision};
            // An edit between two turns may have changed what was copied: the copying starts over.
            if (binding->gathering && binding->gathering->revisions != revisions)
                binding->gathering.reset();
            if (!binding->gathering) {
                const TesselObjectPtr host = m_document.canvas().editedSequence();
                if (!host)
                    return fail(QStringLiteral(": no sequence loaded for ") + quoted(purpose) + u'.');
                const QSet<QString> &selection = m_document.strips().selection();
                // Each look-up misses the cache a few times: tens of thousands held the menu's turn.
                const TesselObjectList &children = host->subObjects();
                std::vector<unsigned char> chosen(children.size());
                TCParallelPass(children.size(), [&](std::size_t begin, std::size_t end) {
                    for (std::size_t i = begin; i < end; ++i)
                        chosen[i] = selection.contains(children[i]->uuid());
                });
                TesselObjectList targets;
                for (std::size_t i = 0; i < children.size(); ++i)
                    if (chosen[i])
                        targets.push_back(children[i]);
                if (targets.empty())
                    return fail(QStringLiteral(": select the events to run it on."));
                binding->gathering = Binding::Gathering{host, std::move(targets), TesselObject::make<TesselObject>(), 0,
                    revisions, host->subtreeRevision(), {}, false, false, {}, selection};
                binding->gathering->ids.reserve(qsizetype(binding->gathering->targets.size()));
                binding->gathering->targetIDs.reserve(qsizetype(binding->gathering->targets.size()));
            }
            Binding::Gathering &gathering = *binding->gathering;
            gathering.revisions = revisions;
            // The copies are made a slice at a time, the window answering in between.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(12);
            pool.buildingDetachedFunctionInput = true;
            for (; gathering.next < gathering.targets.size(); ++gathering.next) {
                if (gathering.next % 256 == 255 && std::chrono::steady_clock::now() >= deadline) {
                    pool.buildingDetachedFunctionInput = false;
                    QTimer::singleShot(0, this, [resume = weakStep.lock()] { (*resume)(); });
                    return;
                }
                const TesselObjectPtr &target = gathering.targets[gathering.next];
                // What the take-in would otherwise look up in one piece: the ids the results may
                // take over, the locks, and the forms the undo snapshot is made of.
                noteGathered(*target, gathering.ids, gathering.locksAnyKey);
                gathering.holdsChildren = gathering.holdsChildren || !target->subObjects().empty();
                gathering.targetIDs.append(target->uuid());
                target->xmlDictionary();
                const TesselObjectPtr copy = target->copy();
                if (!copy)
                    continue;
                FunctionResultIdentity::markSources(*copy, *target);
                gathering.container->addSubObject(copy, false);
            }
            const TesselObjectPtr host = gathering.host;
            const TesselObjectList targets = std::move(gathering.targets);
            const TesselObjectPtr container = gathering.container;
            m_document.canvas().prepareGesture(host);
            binding->run.copiedOriginals.insert(binding->run.copiedOriginals.end(), targets.begin(), targets.end());
            binding->preparedOffThread.emplace_back(container, type == u"TesselObject");
            binding->bound.append({purpose, container});
            binding->offsets.insert(purpose, host->absoluteStart());
            binding->run.splice = PerformedRun::Splice{host, targets, std::move(gathering.ids), gathering.locksAnyKey,
                gathering.hostRevision, std::make_shared<FunctionResultIdentity::Adoption>(),
                std::move(gathering.selection), gathering.holdsChildren};
            binding->targetIDs = std::move(gathering.targetIDs);
            binding->gathering.reset();
            pool.buildingDetachedFunctionInput = false;
        }

        for (auto it = binding->parameters.begin(); it != binding->parameters.end(); ++it)
            binding->fn->setValueForKey(it->value, it->key.string());

        auto context = std::make_shared<TesselAppFunctionContext>();
        for (const QString &inputName : std::as_const(binding->run.copiedInputNames))
            if (!inputName.isEmpty()) {
                context->suggestedName = inputName;
                break;
            }
        if (!context->suggestedName) {
            const TesselObjectPtr edited = m_document.canvas().editedSequence();
            const TCValue editedName = edited ? edited->valueForKey(u"name") : TCValue();
            context->suggestedName = editedName.isText() ? editedName.text() : binding->name;
        }
        context->timelineOffsets = binding->offsets;
        context->batchExports = binding->exports;
        binding->fn->setContext(context);
        for (const auto &[purpose, input] : std::as_const(binding->bound))
            binding->fn->setInputObject(input, purpose);
        context->holdsProgressUntilFinished = true;
        binding->run.ctx = context;
        binding->run.sourceFile = DocumentPool::sourceFile(binding->objectInputs);

        const FunctionPtr function = binding->fn;
        // The results take the ids of the events they stand for here, off the main thread, unless a
        // lock asks the take-in to read the originals first.
        std::shared_ptr<FunctionResultIdentity::Adoption> adoption;
        QSet<QString> adoptable;
        std::shared_ptr<std::optional<double>> latestEnd;
        if (binding->run.splice && !binding->run.splice->locksAnyKey) {
            adoption = binding->run.splice->adoption;
            adoptable = binding->run.splice->adoptable;
            latestEnd = binding->run.splice->resultsLatestEnd;
        }
        QFuture<void> performed = QtConcurrent::run(QThreadPool::globalInstance(),
            [function, context, name = binding->name, adoption, adoptable, latestEnd, targetIDs = binding->targetIDs,
                prepared = std::move(binding->preparedOffThread)] {
                try {
                    for (const auto &[container, sorted] : prepared) {
                        container->update();
                        if (sorted)
                            sortChronologicallyRecursive(*container);
                    }
                    function->perform();
                    const auto *script = dynamic_cast<const CustomScriptFunction *>(function.get());
                    if (const TesselObjectPtr output
                        = adoption && !(script && script->returnedNewObject) ? function->output() : nullptr) {
                        *adoption = FunctionResultIdentity::adoptAhead(output->subObjects(), adoptable, targetIDs);
                        // The undo of the take-in writes every result's form for its redo: written
                        // here, off the main thread, while the results are this thread's alone, the
                        // undo finds them made. Plain leaves only: another kind's form may read
                        // objects of the document (an audio file's linked objects).
                        if (!adoption->before.empty())
                            for (const TesselObjectPtr &result : output->subObjects())
                                if (result->subObjects().empty() && result->getType() == u"TesselObject")
                                    (void)result->xmlDictionary();
                        double latest = -1;
                        for (const TesselObjectPtr &result : output->subObjects())
                            latest = std::max(latest, result->end());
                        *latestEnd = latest;
                    }
                } catch (const std::exception &failure) {
                    context->reportError(name + QStringLiteral(": ") + QString::fromUtf8(failure.what()));
                }
            });
        continueWhile(
            std::move(performed), this,
            [binding] {
                binding->promise->addResult(std::make_shared<PerformedRun>(std::move(binding->run)));
                binding->promise->finish();
            },
            [binding] {
                // The document closed while the function performed: nothing is left to take its
                // result in.
                binding->promise->addResult(nullptr);
                binding->promise->finish();
            });
    };
    // A step waiting for an analysis is held by that analysis's continuation.
    (*step)();
    return result;
}

// MARK: Taking the result in

bool FunctionRuns::spliceStillFits(const PerformedRun::Splice &splice)
{
    if (!splice.host || !m_document.holds(*splice.host) || m_document.canvas().editedSequence() != splice.host)
        return false;
    // Mostly the targets still stand in the order they were gathered in: one walk finds them.
    const TesselObjectList &inOrder = splice.host->subObjects();
    std::size_t met = 0;
    for (std::size_t i = 0; i < inOrder.size() && met < splice.targets.size(); ++i)
        if (inOrder[i] == splice.targets[met])
            ++met;
    if (met == splice.targets.size())
        return true;
    QSet<const TesselObject *> children;
    for (const TesselObjectPtr &child : splice.host->subObjects())
        children.insert(child.get());
    return std::all_of(splice.targets.begin(), splice.targets.end(),
        [&](const TesselObjectPtr &target) { return children.contains(target.get()); });
}

bool FunctionRuns::finishRunResolved(const PerformedRun &run, bool announcing)
{
    DocumentNotices &notices = m_document.notices();
    const auto *script = dynamic_cast<const CustomScriptFunction *>(run.fn.get());
    if (script && script->console && !script->console->lines.isEmpty())
        m_document.playback().setScriptLog(m_document.playback().scriptLog() + script->console->lines);

    const QStringList errors = run.ctx->reportedErrors();
    const QStringList reported = run.ctx->reportedNotices();
    if (!errors.isEmpty())
        notices.setFunctionNotice(errors.first());
    else if (!reported.isEmpty())
        notices.setFunctionNotice(reported.first());

    if (const auto *join = dynamic_cast<const Join *>(run.fn.get()); join && join->nothingToJoin())
        return false;

    const PerformedRun::Splice *splice = run.splice ? &*run.splice : nullptr;
    if (script && script->returnedNewObject)
        splice = nullptr;
    const TesselObjectPtr output = run.fn->output();
    auto noOutput = [&] {
        if (!notices.functionNotice())
            notices.setFunctionNotice(run.name + QStringLiteral(" produced no output."));
        return false;
    };
    if (!output)
        return noOutput();
    if (!splice) {
        takeInAsNewObject(run, output, announcing);
        return true;
    }
    if (output->subObjects().empty())
        return noOutput();
    if (!spliceStillFits(*splice)) {
        // Another run or a layer switch moved the events away: splicing now would give two live
        // objects one id, or an undo step that covers another sequence.
        const QString changed
            = run.name + QStringLiteral(": the selection changed while it ran, so the result was added to the pool.");
        const bool hadNotice = notices.functionNotice().has_value();
        takeInAsNewObject(run, output, false);
        if (hadNotice)
            appendNotice(notices, changed);
        else
            notices.setFunctionNotice(changed);
        return true;
    }
    this->splice(run, output);
    return true;
}

namespace {

int keepLockedValues(DocumentPool &pool, const TesselObjectList &results, const PerformedRun &run)
{
    // Most pieces lock nothing: the originals are indexed only when a lock could keep a value.
    if (!FunctionResultIdentity::locksAnyKey(run.copiedOriginals))
        return 0;
    return pool.restoreLockedValues(results, FunctionResultIdentity::subtreeIndex(run.copiedOriginals), run.name);
}

/// Whether what was gathered with a splice's targets holds now: nothing in the host changed since,
/// and the targets were the run's only originals.
bool gatheredStillHolds(const PerformedRun &run)
{
    const PerformedRun::Splice &splice = *run.splice;
    return splice.host->subtreeRevision() == splice.hostRevision && run.copiedOriginals.size() == splice.targets.size();
}

/// Whether the host or one of its ancestors locks a key.
bool hostLocksAnyKey(const TesselObjectPtr &host)
{
    for (TesselObjectPtr above = host; above; above = above->superObject())
        if (!above->ownLockedKeys().isEmpty())
            return true;
    return false;
}

} // namespace

void FunctionRuns::takeInAsNewObject(const PerformedRun &run, const TesselObjectPtr &output, bool announcing)
{
    if (run.splice && run.splice->adoption)
        FunctionResultIdentity::giveBack(*run.splice->adoption);
    DocumentNotices &notices = m_document.notices();
    DocumentPool &pool = m_document.pool();
    if (dynamic_cast<const GraphFunction *>(run.fn.get())) {
        if (const std::optional<qint64> number = pool.claimTesselNumber())
            output->setValueForKey(TCValue(QStringLiteral("tessel") + QString::number(*number)), TCKey(u"name"));
    } else {
        const TCValue ownName = output->valueForKey(u"name");
        const std::optional<QString> name = FunctionResultIdentity::functionResultName(
            ownName.isText() ? std::optional<QString>(ownName.text()) : std::nullopt, run.copiedInputNames,
            FunctionResultIdentity::functionResultSuffix(*run.fn, run.name));
        if (name)
            output->setValueForKey(TCValue(*name), TCKey(u"name"));
    }
    const std::optional<QString> remembered = notices.functionNotice();
    const int restored = keepLockedValues(pool, {output}, run);
    FunctionResultIdentity::adoptSourceIdentities({output}, {});
    DocumentPool::recordSourceFile(run.sourceFile, *output);
    std::optional<QString> lockNotice;
    if (restored > 0)
        lockNotice = notices.functionNotice();
    notices.setFunctionNotice(remembered);
    pool.addGeneratedResult(output, run.name, announcing);
    if (lockNotice)
        appendNotice(notices, *lockNotice);
}

namespace {

/// The children in their order before a splice: each result where the event whose id it took stood,
/// then the results that took no id.
void keepTheOrderOf(TesselObject &host, const TesselObjectList &before, const QSet<const TesselObject *> &leaving,
    const TesselObjectList &results)
{
    QHash<QString, TesselObjectPtr> byID;
    byID.reserve(qsizetype(results.size()));
    for (const TesselObjectPtr &result : results)
        if (result->superObject().get() == &host)
            byID.insert(result->uuid(), result);
    TesselObjectList ordered;
    ordered.reserve(host.subObjects().size());
    for (const TesselObjectPtr &child : before) {
        if (!leaving.contains(child.get()))
            ordered.push_back(child);
        else if (const auto found = byID.constFind(child->uuid()); found != byID.cend()) {
            ordered.push_back(*found);
            byID.erase(found);
        }
    }
    for (const TesselObjectPtr &result : results)
        if (byID.contains(result->uuid()))
            ordered.push_back(result);
    if (ordered.size() == host.subObjects().size())
        host.mutableSubObjects() = std::move(ordered);
}

/// Where the leaving events stand among the host's children, in the host's order: found in one walk
/// beside the targets while these stand in that order (as they were gathered), else by a look-up
/// of each child. `inOrder` says which: the first finds the targets themselves at their places.
std::vector<std::size_t> leavingPlaces(const TesselObject &host, const TesselObjectList &targets, bool &inOrder)
{
    const TesselObjectList &children = host.subObjects();
    std::vector<std::size_t> places;
    places.reserve(targets.size());
    for (std::size_t i = 0; i < children.size() && places.size() < targets.size(); ++i)
        if (children[i] == targets[places.size()])
            places.push_back(i);
    inOrder = places.size() == targets.size();
    if (inOrder)
        return places;
    QSet<const TesselObject *> leaving;
    for (const TesselObjectPtr &target : targets)
        leaving.insert(target.get());
    places.clear();
    for (std::size_t i = 0; i < children.size(); ++i)
        if (leaving.contains(children[i].get()))
            places.push_back(i);
    return places;
}

/// Whether two objects have one id, read in place: copying each id out costs two reference counts
/// per pair, over every event of a large selection.
bool sameID(const TesselObject &one, const TesselObject &other)
{
    const TCValue *a = one.dictionary().find(u"id");
    const TCValue *b = other.dictionary().find(u"id");
    if (a && b && a->isText() && b->isText())
        return a->textView() == b->textView();
    return one.uuid() == other.uuid();
}

/// Whether each result took the id of the leaving event at its place, in their order, and holds no
/// children: then it can stand in that event's place without moving any other child.
bool takesPlacesInOrder(
    const TesselObject &host, const std::vector<std::size_t> &places, const TesselObjectList &results)
{
    if (places.size() != results.size())
        return false;
    const TesselObjectList &children = host.subObjects();
    for (std::size_t k = 0; k < places.size(); ++k)
        if (!results[k]->subObjects().empty() || !sameID(*results[k], *children[places[k]]))
            return false;
    return true;
}

/// Whether the leaving events at `places` are the targets, in their order.
bool standsInOrder(const TesselObject &host, const std::vector<std::size_t> &places, const TesselObjectList &targets)
{
    const TesselObjectList &children = host.subObjects();
    if (places.size() != targets.size())
        return false;
    for (std::size_t k = 0; k < places.size(); ++k)
        if (children[places[k]] != targets[k])
            return false;
    return true;
}

/// Each result in the place of the leaving event it pairs with: one pass, where adding each at the
/// end and restoring the order afterwards looks every id up twice. Answers the events it displaced.
TesselObjectList putInPlaces(
    const TesselObjectPtr &host, const std::vector<std::size_t> &places, const TesselObjectList &results)
{
    TesselObjectList &children = host->mutableSubObjects();
    TesselObjectList displaced;
    displaced.reserve(places.size());
    // The objects of both sides lie apart in memory: each is fetched some pairs ahead of its turn.
    constexpr std::size_t ahead = 8;
    for (std::size_t k = 0; k < places.size(); ++k) {
        if (k + ahead < places.size()) {
            __builtin_prefetch(children[places[k + ahead]].get(), 1);
            __builtin_prefetch(results[k + ahead].get(), 1);
        }
        TesselObjectPtr &child = children[places[k]];
        if (child->superObject() == host)
            child->setSuperObject(nullptr);
        displaced.push_back(std::move(child));
        child = results[k];
        child->setSuperObject(host);
    }
    return displaced;
}

} // namespace

void FunctionRuns::splice(const PerformedRun &run, const TesselObjectPtr &output)
{
    DocumentNotices &notices = m_document.notices();
    DocumentPool &pool = m_document.pool();
    const TesselObjectPtr &host = run.splice->host;
    // Taken over rather than copied: a share of each result taken and given back again.
    TesselObjectList newEvents = std::exchange(output->mutableSubObjects(), {});
    // The ids were taken over while the run performed, unless something the gathering saw changed
    // since, or a lock asks for the originals' values first: then the results get their own back.
    FunctionResultIdentity::Adoption *ahead = run.splice->adoption.get();
    if (ahead && !(gatheredStillHolds(run) && !run.splice->locksAnyKey && !hostLocksAnyKey(host)))
        FunctionResultIdentity::giveBack(*ahead);
    const bool adoptedAhead = ahead && !ahead->before.empty();
    if (!adoptedAhead)
        keepLockedValues(pool, newEvents, run);
    const QSet<QString> gatheredHere
        = adoptedAhead ? QSet<QString>() : FunctionResultIdentity::subtreeIDs(run.splice->targets);
    const QSet<QString> &adoptable = adoptedAhead ? run.splice->adoptable : gatheredHere;
    const QSet<QString> adoptedHere
        = adoptedAhead ? QSet<QString>() : FunctionResultIdentity::adoptSourceIdentities(newEvents, adoptable);
    const QSet<QString> &adopted = adoptedAhead ? ahead->adopted : adoptedHere;
    const QSet<QString> deadBefore = pool.deadAutomationLinks();
    m_document.canvas().beginGesture();
    // Most ids are taken over: the few left are gathered, rather than all copied and most erased.
    QSet<QString> removed;
    if (adopted.size() != adoptable.size())
        for (const QString &id : adoptable)
            if (!adopted.contains(id))
                removed.insert(id);
    QSet<QString> selection;
    // The index stays built: each result is indexed as it is added, over the event whose id it
    // took; what would be left behind (what is below a leaving event, or all of it when the results
    // do not pair with the events) leaves the index first. A rebuild walks the whole document.
    bool foundInOrder = false;
    const std::vector<std::size_t> places = leavingPlaces(*host, run.splice->targets, foundInOrder);
    // The results were read against the targets' ids as they were made; the host standing since,
    // the targets hold those ids still.
    const bool pairedAhead = adoptedAhead && ahead->takesTargetIDsInOrder
        && (foundInOrder || standsInOrder(*host, places, run.splice->targets));
    const bool inPlaces = pairedAhead || takesPlacesInOrder(*host, places, newEvents);
    // Leaves gathered from a host that stands since are leaves still: none is read again.
    const bool targetsAreLeaves = !run.splice->targetsHoldChildren && gatheredStillHolds(run);
    if (!inPlaces || !targetsAreLeaves)
        for (const TesselObjectPtr &target : run.splice->targets) {
            if (!inPlaces)
                m_document.unindexSubtree(*target);
            else
                for (const TesselObjectPtr &child : target->subObjects())
                    m_document.unindexSubtree(*child);
        }
    // Selected are the results: where they took the selected events' ids and nothing else is
    // selected, the selection stands, and is not made again to be compared with itself.
    bool selectionStands = false;
    std::optional<std::uint64_t> placedAt;
    if (inPlaces) {
        TesselObjectList displaced = putInPlaces(host, places, newEvents);
        placedAt = host->subtreeRevision();
        // Announced as one batch: one announcement per result indexed them one by one.
        m_document.links().handleChildrenTakingPlaces(
            *host, displaced, newEvents, !pairedAhead || ahead->holdsLinkKeys);
        // The events the results replaced, and the function's copies of them, are let go of by a
        // dozen holders, the last of which freed tens of thousands of objects inside this turn. One
        // more hold, given up a slice per turn once this turn's holders are gone, spreads that out.
        for (const TesselObjectPtr &input : run.fn->inputs())
            displaced.push_back(input);
        releaseInSlices(this, std::move(displaced));
        // The results hold the targets' ids: a selection that is still the one the targets were
        // gathered from, and no more than those, stands.
        const QSet<QString> &current = m_document.strips().selection();
        selectionStands = current.size() == qsizetype(newEvents.size())
            && ((pairedAhead && current == run.splice->selection)
                || std::all_of(newEvents.begin(), newEvents.end(),
                    [&](const TesselObjectPtr &event) { return current.contains(event->uuid()); }));
        if (!selectionStands) {
            selection.reserve(qsizetype(newEvents.size()));
            for (const TesselObjectPtr &event : newEvents)
                selection.insert(event->uuid());
        }
    } else {
        // Each result comes back where the event whose id it took stood. One pass: removing the
        // targets one by one would search the children once per target.
        QSet<const TesselObject *> leaving;
        for (const TesselObjectPtr &target : run.splice->targets)
            leaving.insert(target.get());
        const TesselObjectList before = host->subObjects();
        selection.reserve(qsizetype(newEvents.size()));
        std::erase_if(host->mutableSubObjects(), [&](const TesselObjectPtr &child) {
            if (!leaving.contains(child.get()))
                return false;
            if (child->superObject() == host)
                child->setSuperObject(nullptr);
            return true;
        });
        for (const TesselObjectPtr &event : newEvents) {
            host->addSubObject(event, false);
            selection.insert(event->uuid());
        }
        keepTheOrderOf(*host, before, leaving, newEvents);
    }
    DocumentPool::recordSourceFile(run.sourceFile, *host);
    // Results that are all the host's children and that nothing wrote since they took their places
    // end where they ended as they were made: no pass over every child again.
    if (const std::optional<double> &latestAhead = *run.splice->resultsLatestEnd; latestAhead && pairedAhead
        && newEvents.size() == host->subObjects().size() && placedAt && host->subtreeRevision() == *placedAt)
        host->updateDurationTo(*latestAhead);
    else
        host->update();
    // For a sequence at the top that is all the gesture's end would do again, over every child; it
    // does it still when anything changes the sequence in between.
    if (!host->isChild() && !dynamic_cast<const Automation *>(host.get())
        && !dynamic_cast<const AliasSequence *>(host.get())) {
        m_document.canvas().normalizedSequence = host;
        m_document.canvas().normalizedAt = m_document.canvas().contentRevision(host);
    }
    if (!selectionStands)
        m_document.strips().setSelection(selection);
    m_document.links().reconcileAliasWorld(removed);
    // Results that stood in their events' places, with nothing below the events leaving: only
    // their names and the host's can have changed the numbering, and the index holds them all.
    std::optional<TesselObjectList> replaced;
    if (inPlaces && removed.isEmpty()
        && (targetsAreLeaves
            || std::all_of(run.splice->targets.begin(), run.splice->targets.end(),
                [](const TesselObjectPtr &target) { return target->subObjects().empty(); }))) {
        replaced = std::move(newEvents);
        replaced->push_back(host);
    }
    pool.treeRefreshKeepingObjectIndex(replaced);
    pool.structureRefresh();
    // Before the gesture ends, which may let go of the index the lookups use.
    const QSet<QString> deadAfter = pool.deadAutomationLinks();
    m_document.canvas().endGesture(run.name, replaced ? &*replaced : nullptr);
    if (const std::optional<QString> dead = DocumentLinks::deadLinkNotice(deadBefore, deadAfter))
        appendNotice(notices, *dead);
    // After this turn: freeing them beside the work above would contend for the values the results
    // share, and in it their counts alone held it for some milliseconds.
    if (adoptedAhead)
        QTimer::singleShot(0, this, [kept = run.splice->adoption] { FunctionResultIdentity::releaseKept(*kept); });
    // So do the counts of this turn's lists of the results.
    releaseInSlices(this, std::move(newEvents));
    if (replaced)
        releaseInSlices(this, std::move(*replaced));
}

// MARK: Queries

bool FunctionRuns::canRunFunction()
{
    return m_document.canvas().editedSequence() != nullptr;
}

bool FunctionRuns::canRunOnSelection()
{
    return canRunFunction() && !m_document.strips().selection().isEmpty();
}

namespace {

QSet<QString> excludedKeys()
{
    QSet<QString> excluded = InspectorKeyTables::inspectorHidden();
    excluded.insert(QStringLiteral("colour"));
    excluded.insert(QStringLiteral("type"));
    return excluded;
}

QStringList sorted(const QSet<QString> &keys)
{
    QStringList list(keys.begin(), keys.end());
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

QStringList FunctionRuns::commonEventKeys()
{
    const TesselObjectPtr edited = m_document.canvas().editedSequence();
    if (!edited)
        return {};
    const QSet<QString> &selection = m_document.strips().selection();
    const QSet<QString> excluded = excludedKeys();
    std::optional<QSet<QString>> common;
    for (const TesselObjectPtr &child : edited->subObjects()) {
        if (!selection.contains(child->uuid()))
            continue;
        QSet<QString> keys;
        for (const QString &key : child->allKeys())
            if (!excluded.contains(key) && !key.endsWith(u"Offset"))
                keys.insert(key);
        common = common ? *common & keys : keys;
    }
    return common ? sorted(*common) : QStringList();
}

QStringList FunctionRuns::availableParameterKeys(const QSet<QString> &ids, bool forWriting, bool excludingNonRemovable)
{
    QSet<QString> keys;
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    for (const QString &id : ids)
        if (const TesselObjectPtr object = index.value(id))
            for (const QString &key : object->allKeysRecursively())
                keys.insert(key);
    QSet<QString> excluded = excludedKeys();
    if (forWriting) {
        excluded.insert(QStringLiteral("samplesPerWindow"));
        excluded.insert(QStringLiteral("windowDuration"));
    }
    if (excludingNonRemovable)
        excluded.unite(InspectorKeyTables::inspectorNonRemovable());
    QSet<QString> kept;
    for (const QString &key : std::as_const(keys))
        if (!excluded.contains(key) && !key.endsWith(u"Offset") && !key.endsWith(u"Link"))
            kept.insert(key);
    return sorted(kept);
}
