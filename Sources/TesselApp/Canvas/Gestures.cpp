#include "TesselApp/Canvas/TesselCanvas.h"

#include "TesselApp/Document/SequenceNormalization.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/Alias.h>
#include <TesselCore/ObjectModel/Automation.h>
#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselCore/ObjectModel/Envelope.h>
#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/TCParallelChunks.h>
#include <TesselCore/TCUndoManager.h>

#include <QtCore/QThreadPool>
#include <QtCore/QTimer>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <utility>

namespace {

void appendShape(std::vector<const TesselObject *> &shape, const TesselObject &object)
{
    shape.push_back(&object);
    for (const TesselObjectPtr &child : object.subObjects())
        appendShape(shape, *child);
}

/// The top-level objects, a separator, then the sequence's subtree in pre-order; where each of its
/// children's subtree begins in it.
std::vector<const TesselObject *> shapeOf(
    const TesselDocumentModel &model, const TesselObject &sequence, std::vector<std::size_t> &childStarts)
{
    std::vector<const TesselObject *> shape;
    for (const TesselObjectPtr &root : model.objects())
        shape.push_back(root.get());
    shape.push_back(nullptr);
    shape.push_back(&sequence);
    childStarts.reserve(sequence.subObjects().size());
    for (const TesselObjectPtr &child : sequence.subObjects()) {
        childStarts.push_back(shape.size());
        appendShape(shape, *child);
    }
    return shape;
}

/// Whether the top-level objects and the sequence's subtree are still those of the begin, with the
/// indices of the children whose subtree revision moved. A child whose revision stands holds the
/// subtree it held (every change to a list of children moves the revision of its owner and of each
/// ancestor), so only the moved ones are walked again.
bool keepsShape(const GestureSnapshot &snapshot, const TesselDocumentModel &model, const TesselObject &sequence,
    std::vector<std::size_t> &changed)
{
    const std::vector<const TesselObject *> &shape = snapshot.shape;
    const TesselObjectList &roots = model.objects();
    const TesselObjectList &children = sequence.subObjects();
    if (shape.size() < roots.size() + 2 || children.size() != snapshot.childRevisions.size()
        || children.size() != snapshot.childShapeStarts.size())
        return false;
    for (std::size_t i = 0; i < roots.size(); ++i)
        if (shape[i] != roots[i].get())
            return false;
    if (shape[roots.size()] != nullptr || shape[roots.size() + 1] != &sequence)
        return false;
    std::vector<const TesselObject *> now;
    for (std::size_t i = 0; i < children.size(); ++i) {
        const TesselObject *child = children[i].get();
        const std::size_t start = snapshot.childShapeStarts[i];
        if (shape[start] != child)
            return false;
        if (child->subtreeRevision() == snapshot.childRevisions[i])
            continue;
        changed.push_back(i);
        const std::size_t end = i + 1 < children.size() ? snapshot.childShapeStarts[i + 1] : shape.size();
        now.clear();
        appendShape(now, *child);
        if (!std::equal(
                now.cbegin(), now.cend(), shape.cbegin() + std::ptrdiff_t(start), shape.cbegin() + std::ptrdiff_t(end)))
            return false;
    }
    return true;
}

/// Whether the sequence's own values are those of the begin.
bool ownValuesUnchanged(const GestureSnapshot &snapshot, const TesselObject &sequence)
{
    TCDictionary now = sequence.dictionary();
    now.remove(u"subObjects");
    return now == snapshot.ownValues;
}

/// `childValuesStep` for an edit of many children (every event of a large sequence) whose forms
/// stand in the children's places, as values edited in place leave them: the children and their
/// forms lie cold in memory, and each is checked and taken by itself, in chunks at once. None when
/// one does not stand in its place (the caller then looks for each) or cannot take its form back.
std::optional<ChildValuesStep> childValuesStepInPlace(const GestureSnapshot &snapshot, const TesselObjectList &children,
    const std::vector<std::size_t> &changed, TesselObjectList &changedChildren)
{
    const TCValue *stored = snapshot.blob.form().dictionary().find(u"subObjects");
    if (!stored || !stored->isArray() || stored->array().size() != qsizetype(children.size()))
        return std::nullopt;
    const TCArray &entries = stored->array();
    ChildValuesStep step{snapshot.sequenceID, snapshot.ownValues, {}, snapshot.selection};
    step.children.resize(qsizetype(changed.size()));
    std::pair<QString, TCDictionary> *taken = step.children.data();
    TesselObjectList found(changed.size());
    std::atomic<bool> everyOne = true;
    TCParallelPass(changed.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end && everyOne.load(std::memory_order_relaxed); ++k) {
            const TesselObjectPtr &child = children[changed[k]];
            const TCValue &entry = entries.at(qsizetype(changed[k]));
            const TCValue *id = entry.isDictionary() ? entry.dictionary().find(u"id") : nullptr;
            QString ownID = child->uuid();
            if (!id || !id->isText() || id->textView() != QStringView(ownID)
                || !child->canRestoreInPlaceFrom(entry.dictionary())) {
                everyOne = false;
                return;
            }
            taken[k] = {std::move(ownID), entry.dictionary()};
            found[k] = child;
        }
    });
    if (!everyOne)
        return std::nullopt;
    changedChildren.insert(
        changedChildren.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    return step;
}

/// The undo of a gesture that left every object in its place: the before-forms of the `changed`
/// children (indices into the sequence's children), found in the begin's snapshot; none when a
/// changed child cannot take its form back in place, or the sequence keeps data outside its values.
std::optional<ChildValuesStep> childValuesStep(const GestureSnapshot &snapshot, const TesselObject &sequence,
    const std::vector<std::size_t> &changed, TesselObjectList &changedChildren)
{
    if (dynamic_cast<const Envelope *>(&sequence) || dynamic_cast<const DataFile *>(&sequence))
        return std::nullopt;
    const TesselObjectList &children = sequence.subObjects();
    if (changed.size() >= TCParallelPassThreshold)
        if (std::optional<ChildValuesStep> step = childValuesStepInPlace(snapshot, children, changed, changedChildren))
            return step;
    std::vector<QString> changedIDs;
    for (const std::size_t i : changed) {
        changedIDs.push_back(children[i]->uuid());
        changedChildren.push_back(children[i]);
    }
    // A drag changes a child or two: comparing each stored id with theirs is cheaper than hashing it.
    // Only a walk of the whole stored list asks; the changed children most often stand in place.
    std::optional<QHash<QStringView, const TesselObject *>> changedByID;
    const auto changedChild = [&](QStringView id) -> const TesselObject * {
        if (changedIDs.size() > 8) {
            if (!changedByID) {
                changedByID.emplace();
                changedByID->reserve(qsizetype(changedIDs.size()));
                for (std::size_t k = 0; k < changedIDs.size(); ++k)
                    changedByID->insert(QStringView(changedIDs[k]), changedChildren[k].get());
            }
            return changedByID->value(id, nullptr);
        }
        for (std::size_t k = 0; k < changedIDs.size(); ++k)
            if (QStringView(changedIDs[k]) == id)
                return changedChildren[k].get();
        return nullptr;
    };
    ChildValuesStep step{snapshot.sequenceID, snapshot.ownValues, {}, snapshot.selection};
    step.children.reserve(qsizetype(changedIDs.size()));
    if (!changedIDs.empty()) {
        const TCValue *stored = snapshot.blob.form().dictionary().find(u"subObjects");
        if (!stored || !stored->isArray())
            return std::nullopt;
        const TCArray &entries = stored->array();
        const auto take = [&](const TCValue &entry, const TesselObject &found) {
            if (!found.canRestoreInPlaceFrom(entry.dictionary()))
                return false;
            step.children.append({found.uuid(), entry.dictionary()});
            return true;
        };
        const auto idOf = [](const TCValue &entry) -> const TCValue * {
            const TCValue *id = entry.isDictionary() ? entry.dictionary().find(u"id") : nullptr;
            return id && id->isText() ? id : nullptr;
        };
        // The stored children are in order of start, which is most often the list's own order: each
        // changed child is looked for at its own place first, and the whole list walked only when one
        // is not there.
        bool inPlace = qsizetype(children.size()) == entries.size();
        for (std::size_t k = 0; inPlace && k < changed.size(); ++k) {
            const TCValue &entry = entries.at(qsizetype(changed[k]));
            const TCValue *id = idOf(entry);
            inPlace = id && id->textView() == QStringView(changedIDs[k]);
        }
        if (inPlace) {
            for (std::size_t k = 0; k < changed.size(); ++k)
                if (!take(entries.at(qsizetype(changed[k])), *changedChildren[k]))
                    return std::nullopt;
        } else {
            for (const TCValue &entry : entries) {
                const TCValue *id = idOf(entry);
                if (!id)
                    return std::nullopt;
                const TesselObject *found = changedChild(id->textView());
                if (found == nullptr)
                    continue;
                if (!take(entry, *found))
                    return std::nullopt;
                if (std::size_t(step.children.size()) == changedIDs.size())
                    break;
            }
        }
        if (std::size_t(step.children.size()) != changedIDs.size())
            return std::nullopt;
    }
    return step;
}

/// The begin's snapshot holds the form of the whole sequence; what the undo step keeps of it is
/// shared, so the rest is freed on a worker rather than before the window answers. Every count in
/// its values is atomic.
void releaseOffTheMainThread(GestureSnapshot snapshot)
{
    auto held = std::make_shared<GestureSnapshot>(std::move(snapshot));
    QThreadPool::globalInstance()->start([held = std::move(held)]() mutable { held.reset(); });
}

} // namespace

void TesselCanvas::beginGesture()
{
    if (!m_document.gesture().isUnderWay())
        beginGesture(editedSequence());
}

void TesselCanvas::beginGesture(const TesselObjectPtr &sequence)
{
    GestureState &gesture = m_document.gesture();
    if (gesture.isUnderWay() || !sequence)
        return;
    gesture.gestureAliasWorldNodesCache.clear();
    gesture.gestureAliasLeavesCache.clear();
    gesture.gestureAffectedTopLevelObjectIDs.reset();
    gesture.gestureAbsoluteSourcePropagationTargets.emplace();

    std::optional<GestureSnapshot> prepared = takePreparedSnapshot(sequence);
    gesture.gestureSnapshot = prepared ? std::move(*prepared) : gestureSnapshotOf(sequence);
}

GestureSnapshot TesselCanvas::gestureSnapshotOf(const TesselObjectPtr &sequence)
{
    GestureSnapshot snapshot;
    snapshot.sequenceID = sequence->uuid();
    snapshot.blob = DocumentPool::snapshotBlob(*sequence);
    snapshot.selection = m_document.strips().selection();
    snapshot.aliasTargets = m_document.pool().aliasTargetSnapshots(sequence);
    snapshot.shape = shapeOf(m_document.model(), *sequence, snapshot.childShapeStarts);
    const TesselObjectList &children = sequence->subObjects();
    snapshot.childRevisions.resize(children.size());
    TCParallelPass(children.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            snapshot.childRevisions[i] = children[i]->subtreeRevision();
    });
    snapshot.ownValues = sequence->dictionary();
    snapshot.ownValues.remove(u"subObjects");
    return snapshot;
}

void TesselCanvas::prepareGesture(const TesselObjectPtr &sequence)
{
    GestureState &gesture = m_document.gesture();
    if (std::optional<PreparedGestureSnapshot> earlier = std::exchange(gesture.preparedSnapshot, std::nullopt);
        earlier && earlier->snapshot)
        releaseOffTheMainThread(std::move(*earlier->snapshot));
    if (!sequence || dynamic_cast<const AliasSequence *>(sequence.get()))
        return;
    gesture.preparedSnapshot = PreparedGestureSnapshot{sequence, sequence->subtreeRevision(), std::nullopt};
    continuePreparedSnapshot(sequence, false);
}

void TesselCanvas::continuePreparedSnapshot(const std::weak_ptr<TesselObject> &held, bool formWritten)
{
    // Turns of their own, while the edit's work runs elsewhere, rather than on top of the turn that asks.
    QTimer::singleShot(0, this, [this, held, formWritten] {
        GestureState &state = m_document.gesture();
        const TesselObjectPtr asked = held.lock();
        std::optional<PreparedGestureSnapshot> &prepared = state.preparedSnapshot;
        if (!asked || !prepared || prepared->snapshot || prepared->sequence.lock() != asked
            || asked->subtreeRevision() != prepared->subtreeRevision || state.isUnderWay())
            return;
        // The sequence's form, a pass over every child, in one turn; the walks of the rest in the next,
        // which finds the form made while nothing moved in between. Together they held the window
        // for as long again.
        if (!formWritten) {
            (void)asked->xmlDictionary();
            continuePreparedSnapshot(held, true);
            return;
        }
        GestureSnapshot snapshot = gestureSnapshotOf(asked);
        // Data kept outside the values (samples, spectra) changes without a revision: a sequence
        // that may hold some takes its snapshot at the begin. Looked for on several threads: a cast
        // of each of tens of thousands held the turn.
        const auto below = std::find(snapshot.shape.cbegin(), snapshot.shape.cend(), nullptr);
        const std::size_t from = std::size_t(below - snapshot.shape.cbegin());
        std::atomic<bool> holdsBulkData = false;
        TCParallelPass(snapshot.shape.size() - from, [&](std::size_t begin, std::size_t end) {
            for (std::size_t k = from + begin; k < from + end && !holdsBulkData.load(std::memory_order_relaxed); ++k)
                if (const TesselObject *object = snapshot.shape[k];
                    dynamic_cast<const Envelope *>(object) || dynamic_cast<const FFT *>(object))
                    holdsBulkData = true;
        });
        if (holdsBulkData) {
            prepared.reset();
            releaseOffTheMainThread(std::move(snapshot));
            return;
        }
        prepared->snapshot = std::move(snapshot);
    });
}

void TesselCanvas::prepareGestureUnlessPrepared(const TesselObjectPtr &sequence)
{
    const GestureState &gesture = m_document.gesture();
    if (!sequence || gesture.isUnderWay())
        return;
    if (const std::optional<PreparedGestureSnapshot> &prepared = gesture.preparedSnapshot) {
        const TesselObjectPtr asked = prepared->sequence.lock();
        if (asked && asked->subtreeRevision() == prepared->subtreeRevision
            && (!prepared->snapshot
                || (asked == sequence && prepared->snapshot->selection == m_document.strips().selection())))
            return;
    }
    prepareGesture(sequence);
}

std::optional<GestureSnapshot> TesselCanvas::takePreparedSnapshot(const TesselObjectPtr &sequence)
{
    std::optional<PreparedGestureSnapshot> prepared
        = std::exchange(m_document.gesture().preparedSnapshot, std::nullopt);
    if (!prepared || !prepared->snapshot)
        return std::nullopt;
    GestureSnapshot &snapshot = *prepared->snapshot;
    const TesselObjectList &roots = m_document.model().objects();
    // The subtree revision covers the sequence's values and everything below it; the form answered
    // now is the one taken only while no volatile form it embeds moved either.
    const bool holds = prepared->sequence.lock() == sequence && sequence->subtreeRevision() == prepared->subtreeRevision
        && snapshot.shape.size() > roots.size() && snapshot.shape[roots.size()] == nullptr
        && std::equal(roots.cbegin(), roots.cend(), snapshot.shape.cbegin(),
            [](const TesselObjectPtr &root, const TesselObject *taken) { return root.get() == taken; })
        && snapshot.selection == m_document.strips().selection()
        && sequence->xmlDictionary().sharesStorageWith(snapshot.blob.form().dictionary());
    if (holds)
        return std::move(snapshot);
    releaseOffTheMainThread(std::move(snapshot));
    return std::nullopt;
}

void TesselCanvas::endGesture(const QString &actionName, const TesselObjectList *keptIndexFor)
{
    GestureState &gesture = m_document.gesture();
    if (!gesture.gestureSnapshot)
        return;
    GestureSnapshot snapshot = std::move(*gesture.gestureSnapshot);
    gesture.gestureSnapshot.reset();
    gesture.gestureAffectedTopLevelObjectIDs.reset();
    gesture.gestureAbsoluteSourcePropagationTargets.reset();
    gesture.gestureAliasWorldNodesCache.clear();
    gesture.gestureAliasLeavesCache.clear();

    // The sequence edited now: the active layer may show another one than at the begin.
    // A pass over every child, unless the last drag step left the sequence normalised as it is now.
    const TesselObjectPtr sequence = editedSequence();
    if (sequence && !dynamic_cast<const AliasSequence *>(sequence.get())
        && !(normalizedSequence.lock() == sequence && normalizedAt == contentRevision(sequence)))
        normalizeSequence(*sequence);

    DocumentPool &pool = m_document.pool();
    // A gesture that moved values only (the same objects in the same places, nothing pending for
    // duplicates or aliases) leaves every identifier where the index has it: rebuilding it is a
    // walk of the whole document. Names may have changed (an inspector edit): they are reconciled.
    std::vector<std::size_t> changed;
    const bool sameShape = sequence && sequence->uuid() == snapshot.sequenceID && snapshot.aliasTargets.isEmpty()
        && gesture.pendingDuplicatedRealTargetIDs.isEmpty() && !gesture.pendingClearedAliasesForGesture
        && !dynamic_cast<const AliasSequence *>(sequence.get())
        && keepsShape(snapshot, m_document.model(), *sequence, changed);
    // A gesture that changed nothing (a Ctrl-click on an event without a glissando) is no step: it
    // must not take the redo away, nor mark the document edited.
    if (sameShape && changed.empty() && gesture.pendingDuplicatedRealTargetIDs.isEmpty()
        && !gesture.pendingClearedAliasesForGesture && ownValuesUnchanged(snapshot, *sequence)) {
        releaseOffTheMainThread(std::move(snapshot));
        return;
    }
    // Both registrations fall into the undo manager's group of this event: one step.
    if (!gesture.pendingDuplicatedRealTargetIDs.isEmpty())
        pool.registerDuplicatedRealTargetCleanup(std::exchange(gesture.pendingDuplicatedRealTargetIDs, {}));

    QSet<QString> deletedSubtreeIDs;
    ClearedAliases restoreData;
    if (std::optional<PendingClearedAliases> pending = std::exchange(gesture.pendingClearedAliasesForGesture, {})) {
        deletedSubtreeIDs = std::move(pending->subtreeIDs);
        restoreData.clearedAliases = std::move(pending->clearedAliases);
        restoreData.clearedAliasWrappers = std::move(pending->clearedAliasWrappers);
    }
    std::optional<ChildValuesStep> valuesOnly;
    TesselObjectList changedChildren;
    if (sameShape)
        valuesOnly = childValuesStep(snapshot, *sequence, changed, changedChildren);
    if (valuesOnly)
        pool.registerChildValuesUndo(std::move(*valuesOnly));
    else
        pool.registerSubtreeUndo(snapshot.sequenceID, snapshot.blob, snapshot.selection, snapshot.aliasTargets,
            deletedSubtreeIDs, restoreData);
    if (TCUndoManager *undo = m_document.undoManager)
        undo->setActionName(actionName);

    pool.cachedRoots.reset();
    pool.cachedNodeIndex.reset();
    if (!sameShape && !keptIndexFor)
        m_document.resetObjectIndex();
    ++pool.poolTreeRevision;
    if (valuesOnly) {
        changedChildren.push_back(sequence);
        pool.scheduleNumberedNameReconcile(changedChildren);
    } else if (keptIndexFor) {
        pool.scheduleNumberedNameReconcile(*keptIndexFor);
    } else {
        pool.scheduleNumberedNameReconcile();
    }
    pool.setStructureRevision(pool.structureRevision() + 1);
    ++m_document.editRevision;
    m_document.editTicker().advance();
    pool.scheduleCsoundAutomationPrewarm();
    m_document.schedulePlaybackPreparation();
    releaseOffTheMainThread(std::move(snapshot));
}

void TesselCanvas::forEachChild(
    const QSet<QString> &ids, const QSet<QString> &relevantKeys, const std::function<void(TesselObject &)> &body)
{
    const TesselObjectPtr sequence = editedSequence();
    if (!sequence || ids.isEmpty())
        return;
    DocumentPool &pool = m_document.pool();

    // Views of the given ids: a drag update looks at every child, without copying its id.
    QSet<QStringView> wanted;
    wanted.reserve(ids.size());
    for (const QString &id : ids)
        wanted.insert(QStringView(id));
    TesselObjectList targets;
    std::vector<const TesselObject *> locked;
    // A drag step moves a few children of a large sequence: found through the document's index when
    // every id is one of its children and none is locked; otherwise (and for the order of the locked
    // notice) by one pass over the children.
    const ContentRevision revisionBefore = contentRevision(sequence);
    // Locked keys are reported in child order, so any lock takes the pass as well.
    bool indexed = !dynamic_cast<const AliasSequence *>(sequence.get()) && sequence->effectivelyLockedKeys().isEmpty();
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    for (const QString &id : indexed ? ids : QSet<QString>()) {
        const TesselObjectPtr child = index.value(id);
        if (!child || child->superObject() != sequence || child->uuid() != id || !child->ownLockedKeys().isEmpty()
            || pool.isLockedThroughAliases(child)) {
            indexed = false;
            break;
        }
        targets.push_back(child);
    }
    if (!indexed) {
        targets.clear();
        for (const TesselObjectPtr &child : sequence->subObjects()) {
            const TCValue *id = child->dictionary().find(u"id");
            if (!id || !id->isText() || !wanted.contains(id->textView()))
                continue;
            if (pool.isLockedThroughAliases(child))
                locked.push_back(child.get());
            else
                targets.push_back(child);
        }
    }
    m_document.inspector().noticeLocked(locked);
    if (targets.empty())
        return;

    const bool aliasWorld = dynamic_cast<const AliasSequence *>(sequence.get()) != nullptr;
    std::vector<LockedValueSnapshot> lockedValues;
    if (!relevantKeys.isEmpty()) {
        const QSet<QString> sequenceLocked = sequence->effectivelyLockedKeys();
        std::vector<std::pair<QString, const TesselObject *>> lockedKeys;
        TesselObjectList staying;
        staying.reserve(targets.size());
        for (const TesselObjectPtr &target : targets) {
            QSet<QString> lockedSet = sequenceLocked;
            for (const QString &key : target->ownLockedKeys())
                lockedSet.unite(TesselObject::keysLockedTogetherWithKey(key));
            if (aliasWorld)
                lockedSet.unite(pool.lockedKeysThroughAliases(target));
            const QSet<QString> hit = lockedSet & relevantKeys;
            if (hit.isEmpty()) {
                staying.push_back(target);
                continue;
            }
            QStringList ordered(hit.begin(), hit.end());
            std::sort(ordered.begin(), ordered.end());
            for (const QString &key : ordered)
                lockedKeys.emplace_back(key, target.get());
            // Without its length or without anything it may change, the edit has nothing to do.
            if (hit == relevantKeys || hit.contains(QStringLiteral("duration")))
                continue;
            lockedValues.push_back(DocumentPool::snapshotLockedValues(hit, target));
            staying.push_back(target);
        }
        if (!lockedKeys.empty()) {
            const QString &first = lockedKeys.front().first;
            std::vector<const TesselObject *> on;
            for (const auto &[key, object] : lockedKeys)
                if (key == first)
                    on.push_back(object);
            pool.noticeLockedParameter(first, on);
        }
        targets = std::move(staying);
        if (targets.empty())
            return;
    }

    DocumentPool::RelaySnapshots before;
    if (aliasWorld && !relevantKeys.isEmpty()) {
        GestureState &gesture = m_document.gesture();
        for (const TesselObjectPtr &target : targets) {
            TesselObjectList nodes;
            if (gesture.isUnderWay()) {
                const QString id = target->uuid();
                auto found = gesture.gestureAliasWorldNodesCache.constFind(id);
                if (found == gesture.gestureAliasWorldNodesCache.constEnd())
                    found = gesture.gestureAliasWorldNodesCache.insert(id, DocumentPool::allAliasWorldNodes(target));
                nodes = *found;
            } else {
                nodes = DocumentPool::allAliasWorldNodes(target);
            }
            for (const TesselObjectPtr &node : nodes)
                before.insert(node->uuid(), TesselDocument::relaySnapshot(*node, relevantKeys));
        }
    }

    // The sequence's length is its latest end. Right after a normalising step (nothing else changed
    // since), while no edited child held it before or passes it after, it stands, and normalising (a
    // pass over every child) has nothing to do.
    const bool plainRoot = !sequence->isChild() && !dynamic_cast<const Automation *>(sequence.get());
    const TCValue stored = sequence->duration();
    const double length = stored.isNumber() ? stored.realValue() : 0;
    bool lengthStands
        = plainRoot && stored.isNumber() && normalizedSequence.lock() == sequence && normalizedAt == revisionBefore;
    for (const TesselObjectPtr &target : targets)
        lengthStands = lengthStands && target->end() < length;
    for (const TesselObjectPtr &target : targets)
        body(*target);
    for (const LockedValueSnapshot &snapshot : lockedValues)
        DocumentPool::restoreLockedValues(snapshot);
    for (const TesselObjectPtr &target : targets)
        lengthStands = lengthStands && target->end() <= length;

    if (aliasWorld)
        pool.relayAliasChanges(targets, sequence, before, relevantKeys);
    else if (!lengthStands)
        normalizeSequence(*sequence);

    if (!aliasWorld) {
        normalizedSequence = sequence;
        normalizedAt = contentRevision(sequence);
        // Only the edited children's cards changed.
        if (pendingCardPatch && pendingCardPatch->after == revisionBefore) {
            pendingCardPatch->children.insert(pendingCardPatch->children.end(), targets.cbegin(), targets.cend());
            pendingCardPatch->after = contentRevision(sequence);
        } else {
            pendingCardPatch = CardPatch{revisionBefore, contentRevision(sequence), targets};
        }
    }

    const auto now = gestureClock ? gestureClock() : std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now.time_since_epoch()).count();
    if (seconds - pool.lastEditPublish >= editPublishInterval) {
        pool.lastEditPublish = seconds;
        ++m_document.editRevision;
        for (const QString &id : pool.affectedTopLevelObjectIDs(targets, sequence, aliasWorld))
            m_document.editTicker(id).advance();
    }
}
