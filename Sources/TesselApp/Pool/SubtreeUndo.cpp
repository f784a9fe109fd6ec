#include "TesselApp/Pool/DocumentPool.h"

#include <TesselCore/ObjectModel/TOValueReading.h>

#include "TesselApp/Document/MainThread.h"
#include "TesselApp/Document/SequenceNormalization.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Links/DocumentLinks.h"
#include "TesselApp/Links/GestureState.h"
#include "TesselApp/Links/InspectorKeyTables.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/Alias.h>
#include <TesselCore/ObjectModel/TOPreparedChildValues.h>
#include <TesselCore/TCParallelChunks.h>
#include <TesselCore/TCUndoManager.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QScopeGuard>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtCore/QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace {

using TargetSnapshots = QList<std::pair<QString, SubtreeSnapshot>>;

/// Absent values and values that are no number count as 0, on the live side and in snapshots alike;
/// so do NaN and the infinities, whose differences would be NaN and still pass "delta is 0".
double numberOf(const TesselObject &object, const TCKey &key)
{
    // Read in place, by key identity: a drag reads every relayed value on every mouse move.
    const TCValue *stored = object.dictionary().findKey(key);
    if (!stored)
        return 0.0;
    if (stored->isNumber())
        return TOFiniteOrZero(stored->realValue());
    if (!stored->isText())
        return 0.0;
    // The value reader turns some texts into numbers.
    const TCValue value = object.valueForKey(key.string());
    return value.isNumber() ? TOFiniteOrZero(value.realValue()) : 0.0;
}

const TCKey &targetIDKey()
{
    static const TCKey key = TCKey::intern(u"targetID");
    return key;
}

/// A "muted" value is a flag stored as a Boolean or as a number.
bool isFlag(const TCValue &value)
{
    return value.isBoolean() || value.isNumber();
}

TesselObjectPtr targetOf(const Alias &alias, const TesselDocument::ObjectIndex &index)
{
    const TCValue *targetID = alias.dictionary().find(u"targetID");
    return targetID && targetID->isText() ? index.value(targetID->text()) : nullptr;
}

/// The same without taking a share of the object: the relay holds the index for its whole run.
TesselObject *openTargetOf(const Alias &alias, const TesselDocument::ObjectIndex &index)
{
    const TCValue *targetID = alias.dictionary().findKey(targetIDKey());
    if (!targetID || !targetID->isText())
        return nullptr;
    const auto found = index.constFind(targetID->text());
    if (found == index.constEnd() || found.value()->isEffectivelyLocked())
        return nullptr;
    return found.value().get();
}

bool holdsRestoreData(const ClearedAliases &data)
{
    return !data.clearedAliases.isEmpty() || !data.clearedAliasWrappers.isEmpty();
}

int depthOf(const TesselObject &object)
{
    int depth = 0;
    for (TesselObjectPtr parent = object.superObject(); parent; parent = parent->superObject())
        ++depth;
    return depth;
}

/// The object's ancestors from its parent up, each pointer once across calls.
void gatherAncestors(const TesselObject &object, QSet<const TesselObject *> &seen, TesselObjectList &into)
{
    for (TesselObjectPtr parent = object.superObject(); parent; parent = parent->superObject()) {
        // Its ancestors were gathered with it.
        if (seen.contains(parent.get()))
            return;
        seen.insert(parent.get());
        into.push_back(parent);
    }
}

void addIDsOfLayersShowing(const DocumentStrips &strips, const QSet<QString> &objectIDs, QSet<QString> &into)
{
    for (const Strip &strip : strips.strips())
        for (const StripLayer &layer : strip.layers)
            if (layer.objectID && objectIDs.contains(*layer.objectID))
                into.insert(*layer.objectID);
}

} // namespace

QList<std::pair<QString, SubtreeSnapshot>> DocumentPool::aliasTargetSnapshots(const TesselObjectPtr &object)
{
    TargetSnapshots snapshots;
    if (!std::dynamic_pointer_cast<AliasSequence>(object))
        return snapshots;
    const QSet<QString> &selection = m_document.strips().selection();
    if (selection.isEmpty())
        return snapshots;
    QSet<const TesselObject *> taken;
    for (const TesselObjectPtr &child : object->subObjects()) {
        if (!selection.contains(child->uuid()))
            continue;
        for (const std::shared_ptr<Alias> &leaf : aliasLeaves(child)) {
            const TesselObjectPtr target = targetOf(*leaf, m_document.objectIndex());
            if (!target)
                continue;
            const TesselObject &root = TesselDocument::topLevelRoot(*target);
            if (taken.contains(&root))
                continue;
            taken.insert(&root);
            snapshots.append({root.uuid(), snapshotBlob(root)});
        }
    }
    return snapshots;
}

QSet<QString> DocumentPool::affectedTopLevelObjectIDs(
    const TesselObjectList &selected, const TesselObjectPtr &sequence, bool isAliasWorld)
{
    GestureState &gesture = m_document.gesture();
    if (gesture.isUnderWay() && gesture.gestureAffectedTopLevelObjectIDs)
        return *gesture.gestureAffectedTopLevelObjectIDs;
    QSet<QString> ids;
    if (sequence) {
        ids.insert(sequence->uuid());
        ids.insert(TesselDocument::topLevelRoot(*sequence).uuid());
        for (TesselObjectPtr parent = sequence->superObject(); parent; parent = parent->superObject())
            ids.insert(parent->uuid());
    }
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    if (isAliasWorld) {
        QSet<QString> touched;
        for (const TesselObjectPtr &child : selected)
            for (const std::shared_ptr<Alias> &leaf : cachedAliasLeaves(child)) {
                const TesselObjectPtr target = targetOf(*leaf, index);
                if (!target)
                    continue;
                ids.insert(TesselDocument::topLevelRoot(*target).uuid());
                touched.unite(TesselDocument::idsInSubtree(*target));
                for (TesselObjectPtr parent = target->superObject(); parent; parent = parent->superObject()) {
                    ids.insert(parent->uuid());
                    touched.insert(parent->uuid());
                }
            }
        addIDsOfLayersShowing(m_document.strips(), touched, ids);
    } else {
        QSet<QString> edited;
        for (const TesselObjectPtr &child : selected)
            edited.unite(TesselDocument::idsInSubtree(*child));
        // The aliases the index met as it was built (and since), rather than a walk of every object
        // at the start of a drag; those that left the tree since are not in it.
        for (const std::shared_ptr<Alias> &held : m_document.cachedAliases()) {
            if (!m_document.isIndexed(*held))
                continue;
            const Alias *alias = held.get();
            const TCValue targetID = alias->targetID();
            if (!targetID.isText() || !(edited.contains(targetID.text()) || ids.contains(targetID.text())))
                continue;
            ids.insert(alias->uuid());
            for (TesselObjectPtr parent = alias->superObject(); parent; parent = parent->superObject())
                ids.insert(parent->uuid());
        }
        addIDsOfLayersShowing(m_document.strips(), edited, ids);
    }
    if (gesture.isUnderWay())
        gesture.gestureAffectedTopLevelObjectIDs = ids;
    return ids;
}

void DocumentPool::relayAliasChanges(const TesselObjectList &selected, const TesselObjectPtr &sequence,
    const RelaySnapshots &before, const QSet<QString> &keys)
{
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    // Fixed order, so the deltas of one leaf sit side by side.
    QVarLengthArray<QString, 8> summed;
    QVarLengthArray<TCKey, 8> summedKeys;
    for (const QString &key : InspectorKeyTables::ancestorSummedRelayKeys())
        if (keys.contains(key)) {
            summed.append(key);
            summedKeys.append(TCKey::intern(key));
        }
    QVarLengthArray<QString, 1> direct;
    QVarLengthArray<TCKey, 1> directKeys;
    for (const QString &key : InspectorKeyTables::directOnlyRelayKeys())
        if (keys.contains(key)) {
            direct.append(key);
            directKeys.append(TCKey::intern(key));
        }

    // The selected aliases with their targets, unless locked, for the mute rule.
    std::vector<std::pair<const Alias *, TesselObject *>> muting;
    muting.reserve(selected.size());
    const auto resolveMuting = [&](const TesselObject &child) -> TesselObject * {
        const auto *alias = dynamic_cast<const Alias *>(&child);
        if (!alias)
            return nullptr;
        TesselObject *target = openTargetOf(*alias, index);
        muting.emplace_back(alias, target);
        return target;
    };

    if (summed.isEmpty() && direct.isEmpty()) {
        for (const TesselObjectPtr &child : selected)
            resolveMuting(*child);
    } else {
        const qsizetype keyCount = summed.size() + direct.size();
        QVarLengthArray<double, 9> deltas(keyCount);
        QSet<const TesselObject *> reached;
        reached.reserve(qsizetype(selected.size()));
        QSet<const TesselObject *> gathered;
        TesselObjectList ancestors;
        const auto relayLeaf = [&](const Alias &leaf, TesselObject &target) {
            const qsizetype reachedBefore = reached.size();
            reached.insert(&target);
            if (reached.size() == reachedBefore)
                return;
            std::fill(deltas.begin(), deltas.end(), 0.0);
            const auto leafBefore = before.constFind(leaf.uuid());
            for (qsizetype k = 0; k < direct.size(); ++k) {
                const double was = leafBefore == before.constEnd() ? 0.0 : leafBefore->value(direct[k]);
                deltas[summed.size() + k] += numberOf(leaf, directKeys[k]) - was;
            }
            // The leaf and its ancestors inside the edited children: what the snapshot covers.
            if (!summed.isEmpty() && &leaf != sequence.get()) {
                const TesselObject *node = &leaf;
                auto nodeBefore = leafBefore;
                TesselObjectPtr keep;
                while (nodeBefore != before.constEnd()) {
                    for (qsizetype k = 0; k < summed.size(); ++k)
                        deltas[k] += numberOf(*node, summedKeys[k]) - nodeBefore->value(summed[k]);
                    keep = node->superObject();
                    if (!keep || keep == sequence)
                        break;
                    node = keep.get();
                    nodeBefore = before.constFind(node->uuid());
                }
            }
            bool changed = false;
            for (qsizetype k = 0; k < keyCount; ++k) {
                if (deltas[k] == 0)
                    continue;
                const TCKey &key = k < summed.size() ? summedKeys[k] : directKeys[k - summed.size()];
                const double value = numberOf(target, key) + deltas[k];
                if (!std::isfinite(value))
                    continue;
                target.setValueForKey(TCValue(value), key);
                changed = true;
            }
            if (changed)
                gatherAncestors(target, gathered, ancestors);
        };

        for (const TesselObjectPtr &child : selected) {
            // An alias is its own only leaf: no cache to look it up in.
            if (const auto *alias = dynamic_cast<const Alias *>(child.get())) {
                if (TesselObject *target = resolveMuting(*child))
                    relayLeaf(*alias, *target);
                continue;
            }
            for (const std::shared_ptr<Alias> &leaf : cachedAliasLeaves(child))
                if (TesselObject *target = openTargetOf(*leaf, index))
                    relayLeaf(*leaf, *target);
        }

        // Children first, so each container is sized to contents that are already normalised.
        std::vector<std::pair<int, TesselObjectPtr>> byDepth;
        byDepth.reserve(ancestors.size());
        for (TesselObjectPtr &ancestor : ancestors)
            byDepth.emplace_back(depthOf(*ancestor), std::move(ancestor));
        std::stable_sort(
            byDepth.begin(), byDepth.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        for (const auto &[depth, ancestor] : byDepth)
            normalizeSequence(*ancestor);
    }

    // Deeper aliases mute with their own selected ancestors, which the canvas shows; so only these.
    for (const auto &[alias, target] : muting) {
        if (!target)
            continue;
        const TCValue *aliasMuted = alias->dictionary().find(u"muted");
        const bool muted = aliasMuted && isFlag(*aliasMuted) && aliasMuted->boolValue();
        const TCValue *targetMuted = target->dictionary().find(u"muted");
        if (targetMuted && isFlag(*targetMuted) ? targetMuted->boolValue() != muted : muted)
            target->setValueForKey(TCValue(muted), TCKey("muted"));
    }
}

bool DocumentPool::restoreChildren(TesselObject &object, const SubtreeSnapshot &blob)
{
    if (!blob.isValid())
        return false;
    const TCDictionary &form = blob.form().dictionary();
    bool replaced = false;
    // The same children with only their values changed (every drag) keep their identity. Anything
    // else comes back as new objects with the snapshot's ids and the data their form leaves out.
    double latest = -1;
    std::optional<double> latestChildEnd;
    if (object.restoreChildrenInPlaceFromXMLDictionary(form, &latest)) {
        latestChildEnd = latest;
    } else {
        if (const TesselObjectPtr restored = blob.restore()) {
            QSet<QString> replacedIDs;
            for (const TesselObjectPtr &gone : object.subObjects())
                replacedIDs.unite(TesselDocument::idsInSubtree(*gone));
            const TesselObjectList children = restored->subObjects();
            restored->mutableSubObjects().clear();
            TesselObjectList &live = object.mutableSubObjects();
            for (const TesselObjectPtr &gone : live)
                gone->setSuperObject(nullptr);
            live = children;
            const TesselObjectPtr self = object.shared_from_this();
            for (const TesselObjectPtr &child : live)
                child->setSuperObject(self);
            replaced = true;

            // A canvas edit would otherwise land in a detached object and be lost.
            m_document.strips().dropCachedSequence(replacedIDs);
        }
    }
    TesselDocument::restoreOwnValues(object, form, latestChildEnd);
    return replaced;
}

namespace {

using StandingSlot = std::optional<DocumentPool::StandingForm>;

/// The sequence's form, taken this long after an edit's step is registered, outside the edit's own
/// turn; an undo that comes sooner writes it itself.
constexpr std::chrono::milliseconds standingFormDelay{250};

bool isPlainStep(const TargetSnapshots &aliasTargets, const QSet<QString> &deletedAliasSubtreeIDs,
    const ClearedAliases &aliasRestoreData)
{
    return aliasTargets.isEmpty() && deletedAliasSubtreeIDs.isEmpty() && !holdsRestoreData(aliasRestoreData);
}

/// The children's values of a step's form, read on a worker while the step waits to be undone.
struct ValuesAhead
{
    /// A step dropped unread (the redo steps a new edit takes away) lets go of them on a worker.
    ~ValuesAhead()
    {
        if (values)
            QThreadPool::globalInstance()->start([gone = std::move(values)] {});
    }

    std::atomic<bool> cancelled = false;
    std::mutex mutex;
    std::shared_ptr<TOPreparedChildValues> values;

    /// What the worker has read by now, for the step to take; none while it reads.
    std::shared_ptr<TOPreparedChildValues> take()
    {
        cancelled = true;
        const std::lock_guard lock(mutex);
        return std::move(values);
    }
};

/// Only the newest step's children are read ahead: the values of a large sequence are as large
/// as its form, and a step deeper in the stack is undone after the newest one anyway.
std::weak_ptr<ValuesAhead> &latestValuesAhead()
{
    static std::weak_ptr<ValuesAhead> latest;
    return latest;
}

std::shared_ptr<ValuesAhead> readValuesAhead(const SubtreeSnapshot &blob)
{
    const TCValue *children = blob.isValid() ? blob.form().dictionary().find(u"subObjects") : nullptr;
    if (!children || !children->isArray() || std::size_t(children->array().size()) < TCParallelPassThreshold)
        return nullptr;
    if (const std::shared_ptr<ValuesAhead> previous = latestValuesAhead().lock())
        QThreadPool::globalInstance()->start([gone = previous->take()] {});
    auto ahead = std::make_shared<ValuesAhead>();
    latestValuesAhead() = ahead;
    QThreadPool::globalInstance()->start([form = blob.form().dictionary(), weak = std::weak_ptr(ahead)] {
        const std::shared_ptr<ValuesAhead> reading = weak.lock();
        if (!reading || reading->cancelled)
            return;
        std::shared_ptr<TOPreparedChildValues> read = TOPreparedChildValues::read(form, &reading->cancelled);
        const std::lock_guard lock(reading->mutex);
        if (!reading->cancelled)
            reading->values = std::move(read);
    });
    return ahead;
}

void registerStep(TesselDocument &owner, const QString &sequenceID, const SubtreeSnapshot &blob,
    const QSet<QString> &selection, const TargetSnapshots &aliasTargets, const QSet<QString> &deletedAliasSubtreeIDs,
    const ClearedAliases &aliasRestoreData, const std::shared_ptr<StandingSlot> &standing)
{
    TCUndoManager *undo = owner.undoManager;
    if (undo == nullptr || !isOnMainThread())
        return;
    const QPointer<TesselDocument> document(&owner);
    undo->registerUndo(&owner,
        [document, sequenceID, held = std::make_shared<SubtreeSnapshot>(blob), selection, aliasTargets,
            deletedAliasSubtreeIDs, aliasRestoreData, standing, ahead = readValuesAhead(blob)]() mutable {
            if (!document || !isOnMainThread() || !held)
                return;
            // Values still being read are not waited for: the restore reads those entries itself.
            std::shared_ptr<TOPreparedChildValues> prepared = ahead ? ahead->take() : nullptr;
            {
                std::optional<TOPreparedChildValuesInUse> inUse;
                if (prepared)
                    inUse.emplace(*prepared);
                document->pool().applySubtreeUndo(sequenceID, *held, selection, aliasTargets, deletedAliasSubtreeIDs,
                    aliasRestoreData, standing ? *standing : StandingSlot());
            }
            // The form of a whole sequence is freed on a worker rather than before the window
            // answers, and so are the values the restore replaced; every count in them is atomic.
            QThreadPool::globalInstance()->start(
                [done = std::move(held), form = std::move(standing), replaced = std::move(prepared)]() mutable {
                    done.reset();
                    form.reset();
                    replaced.reset();
                });
        });
}

} // namespace

void DocumentPool::keepLatestStandingForm(const std::shared_ptr<std::optional<StandingForm>> &slot)
{
    if (const std::shared_ptr<std::optional<StandingForm>> previous = m_latestStandingForm.lock();
        previous && previous != slot)
        previous->reset();
    m_latestStandingForm = slot;
}

void DocumentPool::registerSubtreeUndo(const QString &sequenceID, const SubtreeSnapshot &blob,
    const QSet<QString> &selection, const QList<std::pair<QString, SubtreeSnapshot>> &aliasTargets,
    const QSet<QString> &deletedAliasSubtreeIDs, const ClearedAliases &aliasRestoreData)
{
    // Off the main thread no step is registered, and the standing forms are the main thread's.
    if (!isOnMainThread())
        return;
    const auto standing = std::make_shared<StandingSlot>();
    registerStep(
        m_document, sequenceID, blob, selection, aliasTargets, deletedAliasSubtreeIDs, aliasRestoreData, standing);
    const bool plain = isPlainStep(aliasTargets, deletedAliasSubtreeIDs, aliasRestoreData);
    keepLatestStandingForm(plain ? standing : nullptr);
    if (!plain)
        return;
    // The sequence as the edit left it, for the undo's opposite step: a large sequence's form takes a
    // good part of a turn to write, which the undo then spares.
    QTimer::singleShot(standingFormDelay, this, [this, sequenceID, weak = std::weak_ptr<StandingSlot>(standing)] {
        const std::shared_ptr<StandingSlot> slot = weak.lock();
        if (!slot || slot->has_value() || m_latestStandingForm.lock() != slot)
            return;
        if (const TesselObjectPtr sequence = m_document.objectIndex().value(sequenceID))
            *slot = StandingForm{sequence->subtreeRevision(), snapshotBlob(*sequence)};
    });
}

void DocumentPool::applySubtreeUndo(const QString &sequenceID, const SubtreeSnapshot &blob,
    const QSet<QString> &selection, const QList<std::pair<QString, SubtreeSnapshot>> &aliasTargets,
    const QSet<QString> &deletedAliasSubtreeIDs, const ClearedAliases &aliasRestoreData,
    const std::optional<StandingForm> &standing)
{
    const TesselObjectPtr sequence = m_document.objectIndex().value(sequenceID);
    if (!sequence)
        return;
    DocumentStrips &strips = m_document.strips();
    const bool plain = isPlainStep(aliasTargets, deletedAliasSubtreeIDs, aliasRestoreData);

    // What the opposite step puts back is taken before anything is restored: the form the sequence
    // stands in, where it still stands there.
    const SubtreeSnapshot current = plain && standing && standing->revision == sequence->subtreeRevision()
        ? standing->snapshot
        : snapshotBlob(*sequence);
    const QSet<QString> currentSelection = strips.selection();
    TargetSnapshots currentTargets;
    for (const auto &[id, targetBlob] : aliasTargets)
        if (const TesselObjectPtr target = m_document.objectIndex().value(id))
            currentTargets.append({id, snapshotBlob(*target)});

    bool replaced = false;
    {
        const bool wasSuppressing = strips.suppressAliasMirrorSync;
        // Restored aliases are no new content to mirror.
        if (holdsRestoreData(aliasRestoreData))
            strips.suppressAliasMirrorSync = true;
        const auto restoreSuppression = qScopeGuard([&] { strips.suppressAliasMirrorSync = wasSuppressing; });
        const auto restore = [&](TesselObject &object, const SubtreeSnapshot &from) {
            if (restoreChildren(object, from)) {
                replaced = true;
                m_document.resetObjectIndex();
                m_document.links().indexParameterLinksInSubtree(object);
            }
        };
        restore(*sequence, blob);
        for (const auto &[id, targetBlob] : aliasTargets)
            if (const TesselObjectPtr target = m_document.objectIndex().value(id))
                restore(*target, targetBlob);
    }

    // Records whose ids came back with the restored children are skipped, so no id occurs twice.
    ClearedAliases opposite;
    if (holdsRestoreData(aliasRestoreData)) {
        restoreClearedAliases(aliasRestoreData.clearedAliases, aliasRestoreData.clearedAliasWrappers);
    } else if (!deletedAliasSubtreeIDs.isEmpty()) {
        ClearedAliases cleared = clearDanglingAliases(deletedAliasSubtreeIDs);
        opposite.clearedAliases = std::move(cleared.clearedAliases);
        opposite.clearedAliasWrappers = std::move(cleared.clearedAliasWrappers);
    }
    strips.setSelection(selection);

    // The undo of a drag puts values back into the same objects: every identifier stays indexed.
    if (!replaced && !holdsRestoreData(aliasRestoreData) && deletedAliasSubtreeIDs.isEmpty())
        treeRefreshKeepingObjectIndex();
    else
        treeRefresh();
    structureRefresh();

    // Put back in place, the sequence stands as `blob` says: the opposite step's own opposite.
    const auto next = std::make_shared<StandingSlot>();
    if (plain && !replaced)
        *next = StandingForm{sequence->subtreeRevision(), blob};
    keepLatestStandingForm(next->has_value() ? next : nullptr);
    registerStep(
        m_document, sequenceID, current, currentSelection, currentTargets, deletedAliasSubtreeIDs, opposite, next);
}

namespace {

/// Puts `saved` back as the object's own values, leaving its children: only the keys that differ
/// are written, so an unchanged value notifies no one. Answers the keys written.
QStringList restoreOwnValuesOnly(TesselObject &object, const TCDictionary &saved)
{
    QStringList written;
    const QStringList liveKeys = object.dictionary().keys();
    for (const QString &key : liveKeys)
        if (key != u"subObjects" && !saved.contains(key)) {
            object.removeObjectForKey(TCKey(key));
            written.append(key);
        }
    for (const TCDictionaryEntry &entry : saved) {
        if (entry.key.matches(u"subObjects") || entry.key.matches(u"id"))
            continue;
        const TCValue *live = object.dictionary().find(entry.key.view());
        if (!live || !live->isEquivalent(entry.value)) {
            object.restoreValueForKey(entry.value, entry.key);
            written.append(entry.key.string());
        }
    }
    return written;
}

TCDictionary ownValuesOf(const TesselObject &object)
{
    TCDictionary values = object.dictionary();
    values.remove(u"subObjects");
    return values;
}

} // namespace

namespace {

/// The restore of `applyChildValuesUndo` for a step of many children (an edit of every event of a
/// large sequence): the children and their forms lie cold in memory, and each plain leaf is found,
/// its standing form taken and its form put back by itself, in chunks at once; any other child in
/// its turn after. The sequence's caches are dropped once, where each child's restore would have.
void restoreManyChildren(TesselObject &sequence, const TesselDocument::ObjectIndex &index, const ChildValuesStep &step,
    ChildValuesStep &opposite, TesselObjectList &restored)
{
    const TesselObjectList &inOrder = sequence.subObjects();
    const std::weak_ptr<const TesselObject> parent = sequence.weak_from_this();
    const std::size_t count = std::size_t(step.children.size());
    enum class Outcome : std::uint8_t { Skipped, Restored, InItsTurn };
    std::vector<Outcome> outcomes(count, Outcome::Skipped);
    std::vector<TesselObjectPtr> children(count);
    std::vector<TCDictionary> standing(count);
    std::atomic<bool> changed = false;
    TCParallelPass(count, [&](std::size_t begin, std::size_t end) {
        const TOCachesKeptAbove kept(sequence);
        bool chunkChanged = false;
        for (std::size_t k = begin; k < end; ++k) {
            const auto &[id, form] = step.children.at(qsizetype(k));
            // Every child changed: each stands at its entry's place.
            TesselObjectPtr child = k < inOrder.size() && inOrder[k]->uuid() == id ? inOrder[k] : index.value(id);
            if (!child || !child->isSubObjectOf(parent))
                continue;
            if (!child->subObjects().empty() || child->getType() != u"TesselObject") {
                outcomes[k] = Outcome::InItsTurn;
                children[k] = std::move(child);
                continue;
            }
            const std::uint64_t before = child->subtreeRevision();
            TCDictionary standingForm = child->xmlDictionary();
            if (!child->restoreInPlaceFromXMLDictionary(form))
                continue;
            chunkChanged = chunkChanged || child->subtreeRevision() != before;
            standing[k] = std::move(standingForm);
            outcomes[k] = Outcome::Restored;
            children[k] = std::move(child);
        }
        if (chunkChanged)
            changed = true;
    });
    if (changed)
        sequence.invalidateXMLCacheChangingValues(false);
    for (std::size_t k = 0; k < count; ++k) {
        const QString &id = step.children.at(qsizetype(k)).first;
        if (outcomes[k] == Outcome::InItsTurn) {
            standing[k] = children[k]->xmlDictionary();
            if (!children[k]->restoreInPlaceFromXMLDictionary(step.children.at(qsizetype(k)).second))
                continue;
        } else if (outcomes[k] != Outcome::Restored) {
            continue;
        }
        opposite.children.append({id, std::move(standing[k])});
        restored.push_back(std::move(children[k]));
    }
}

} // namespace

void DocumentPool::registerChildValuesUndo(ChildValuesStep step)
{
    TCUndoManager *undo = m_document.undoManager;
    if (undo == nullptr || !isOnMainThread())
        return;
    const QPointer<TesselDocument> document(&m_document);
    undo->registerUndo(&m_document, [document, held = std::make_shared<ChildValuesStep>(std::move(step))]() mutable {
        if (!document || !isOnMainThread() || !held)
            return;
        document->pool().applyChildValuesUndo(*held);
        // The forms of a large edit are freed on a worker rather than before the window answers;
        // every count in their values is atomic.
        QThreadPool::globalInstance()->start([done = std::move(held)]() mutable { done.reset(); });
    });
}

void DocumentPool::applyChildValuesUndo(const ChildValuesStep &step)
{
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    const TesselObjectPtr sequence = index.value(step.sequenceID);
    if (!sequence)
        return;
    DocumentStrips &strips = m_document.strips();

    // What the opposite step puts back is taken before anything is restored.
    ChildValuesStep opposite{step.sequenceID, ownValuesOf(*sequence), {}, strips.selection()};
    opposite.children.reserve(step.children.size());
    TesselObjectList restored;
    m_document.restoreChildrenInPlace(sequence, [&]() -> std::optional<TesselObjectList> {
        // The changed children were gathered in the sequence's order: mostly met a few places on
        // in its list, without a look-up in the index (a hash of every id) for each.
        const TesselObjectList &inOrder = sequence->subObjects();
        std::size_t cursor = 0;
        const auto childWith = [&](const QString &id) -> TesselObjectPtr {
            for (std::size_t place = cursor; place < inOrder.size() && place < cursor + 8; ++place)
                if (inOrder[place]->uuid() == id) {
                    cursor = place + 1;
                    return inOrder[place];
                }
            return index.value(id);
        };
        if (std::size_t(step.children.size()) >= TCParallelPassThreshold) {
            restoreManyChildren(*sequence, index, step, opposite, restored);
        } else {
            for (const auto &[id, form] : step.children) {
                const TesselObjectPtr child = childWith(id);
                if (!child || child->superObject() != sequence)
                    continue;
                // The form it stands in before the restore, which checks the form fits first.
                TCDictionary standing = child->xmlDictionary();
                if (!child->restoreInPlaceFromXMLDictionary(form))
                    continue;
                opposite.children.append({id, std::move(standing)});
                restored.push_back(child);
            }
        }
        // Only the restored children's cards change, unless the sequence's mute (which every card
        // shows) came back too.
        if (restoreOwnValuesOnly(*sequence, step.ownValues).contains(QStringLiteral("muted")))
            return std::nullopt;
        return restored;
    });
    strips.setSelection(step.selection);

    // The same objects in the same places: every identifier stays indexed, and only the restored
    // objects' names can have changed.
    restored.push_back(sequence);
    treeRefreshKeepingObjectIndex(restored);
    structureRefresh();
    registerChildValuesUndo(std::move(opposite));
}
