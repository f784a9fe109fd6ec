#include "TesselApp/Pool/DocumentPool.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/Alias.h>
#include <TesselCore/TCUndoManager.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QThread>

namespace {

bool onMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

using TargetSnapshots = QList<std::pair<QString, SubtreeSnapshot>>;

/// Whether the in-place restore had to put new child objects in place of the old ones.
enum class RestoreOutcome { nothing, inPlace, replaced };

RestoreOutcome restoreInPlace(TesselObject &object, const SubtreeSnapshot &blob)
{
    if (!blob.isValid())
        return RestoreOutcome::nothing;
    const TCDictionary &form = blob.form().dictionary();
    RestoreOutcome outcome = RestoreOutcome::inPlace;
    // The same children with only their values changed (every drag): they keep their identity.
    // Anything else (children added, removed, or holding data outside their values) comes back as
    // new objects with the snapshot's ids.
    if (!object.restoreChildrenInPlaceFromXMLDictionary(form)) {
        const TesselObjectPtr restored = blob.restore();
        if (!restored)
            return RestoreOutcome::nothing;
        const TesselObjectList children = restored->subObjects();
        restored->mutableSubObjects().clear();
        TesselObjectList &live = object.mutableSubObjects();
        for (const TesselObjectPtr &gone : live)
            gone->setSuperObject(nullptr);
        live = children;
        const TesselObjectPtr self = object.shared_from_this();
        for (const TesselObjectPtr &child : live)
            child->setSuperObject(self);
        outcome = RestoreOutcome::replaced;
    }
    TesselDocument::restoreOwnValues(object, form);
    return outcome;
}

} // namespace

bool DocumentPool::restoreSubtreeInPlace(TesselObject &object, const SubtreeSnapshot &blob)
{
    return restoreInPlace(object, blob) != RestoreOutcome::nothing;
}

QList<std::pair<QString, SubtreeSnapshot>> DocumentPool::aliasTargetSnapshots(const TesselObjectPtr &object)
{
    TargetSnapshots snapshots;
    // Most edited sequences hold no alias: no need for the object index then.
    if (aliasLeaves(object).isEmpty())
        return snapshots;
    QSet<QString> taken;
    for (const TesselObjectPtr &target : resolvedAliasTargets(object)) {
        const QString id = target->uuid();
        if (taken.contains(id))
            continue;
        taken.insert(id);
        snapshots.append({id, snapshotBlob(*target)});
    }
    return snapshots;
}

QSet<QString> DocumentPool::affectedTopLevelObjectIDs(
    const TesselObjectList &selected, const TesselObjectPtr &sequence, bool isAliasWorld)
{
    GestureState &gesture = m_document.gesture;
    if (gesture.isUnderWay() && gesture.gestureAffectedTopLevelObjectIDs)
        return *gesture.gestureAffectedTopLevelObjectIDs;
    QSet<QString> ids;
    if (sequence)
        ids.insert(TesselDocument::topLevelRoot(*sequence).uuid());
    if (isAliasWorld) {
        const TesselDocument::ObjectIndex &index = m_document.objectIndex();
        for (const TesselObjectPtr &event : selected)
            for (const std::shared_ptr<Alias> &leaf : cachedAliasLeaves(event)) {
                const TCValue targetID = leaf->targetID();
                if (!targetID.isText())
                    continue;
                if (const TesselObjectPtr target = index.value(targetID.text()))
                    ids.insert(TesselDocument::topLevelRoot(*target).uuid());
            }
    }
    if (gesture.isUnderWay())
        gesture.gestureAffectedTopLevelObjectIDs = ids;
    return ids;
}

void DocumentPool::relayAliasChanges(const TesselObjectList &selected, const TesselObjectPtr &sequence,
    const RelaySnapshots &before, const QSet<QString> &keys)
{
    if (aliasChangeRelay)
        aliasChangeRelay(selected, sequence, before, keys);
}

namespace {

void registerStep(TesselDocument &owner, const QString &sequenceID, const SubtreeSnapshot &blob,
    const QSet<QString> &selection, const TargetSnapshots &aliasTargets, const QSet<QString> &deletedAliasSubtreeIDs,
    const ClearedAliases &aliasRestoreData, bool restoringAliases)
{
    TCUndoManager *undo = owner.undoManager;
    if (undo == nullptr)
        return;
    const QPointer<TesselDocument> document(&owner);
    undo->registerUndo(&owner,
        [document, sequenceID, blob, selection, aliasTargets, deletedAliasSubtreeIDs, aliasRestoreData,
            restoringAliases] {
            if (!document || !onMainThread())
                return;
            document->pool().applySubtreeUndo(
                sequenceID, blob, selection, aliasTargets, deletedAliasSubtreeIDs, aliasRestoreData, restoringAliases);
        });
}

} // namespace

void DocumentPool::registerSubtreeUndo(const QString &sequenceID, const SubtreeSnapshot &blob,
    const QSet<QString> &selection, const QList<std::pair<QString, SubtreeSnapshot>> &aliasTargets,
    const QSet<QString> &deletedAliasSubtreeIDs, const ClearedAliases &aliasRestoreData)
{
    registerStep(m_document, sequenceID, blob, selection, aliasTargets, deletedAliasSubtreeIDs, aliasRestoreData, true);
}

void DocumentPool::applySubtreeUndo(const QString &sequenceID, const SubtreeSnapshot &blob,
    const QSet<QString> &selection, const QList<std::pair<QString, SubtreeSnapshot>> &aliasTargets,
    const QSet<QString> &deletedAliasSubtreeIDs, const ClearedAliases &aliasRestoreData, bool restoringAliases)
{
    DocumentStrips &strips = m_document.strips();
    // What the opposite step puts back is taken before anything is restored.
    const TesselObjectPtr sequence = m_document.objectIndex().value(sequenceID);
    SubtreeSnapshot current;
    if (sequence)
        current = snapshotBlob(*sequence);
    const QSet<QString> currentSelection = strips.selection();
    TargetSnapshots currentTargets;
    for (const auto &[id, targetBlob] : aliasTargets)
        if (const TesselObjectPtr target = m_document.objectIndex().value(id))
            currentTargets.append({id, snapshotBlob(*target)});

    bool replaced = false;
    if (sequence && restoreInPlace(*sequence, blob) == RestoreOutcome::replaced) {
        replaced = true;
        m_document.resetObjectIndex();
        m_document.inspector().indexParameterLinksInSubtree(*sequence);
    }
    for (const auto &[id, targetBlob] : aliasTargets) {
        const TesselObjectPtr target = m_document.objectIndex().value(id);
        if (target && restoreInPlace(*target, targetBlob) == RestoreOutcome::replaced) {
            replaced = true;
            m_document.resetObjectIndex();
            m_document.inspector().indexParameterLinksInSubtree(*target);
        }
    }

    ClearedAliases opposite = aliasRestoreData;
    if (restoringAliases) {
        restoreClearedAliases(aliasRestoreData.clearedAliases, aliasRestoreData.clearedAliasWrappers);
        m_document.resetObjectIndex();
        for (const ClearedLayer &layer : aliasRestoreData.clearedLayers)
            if (m_document.objectIndex().contains(layer.objectID))
                setLayerObject(layer.objectID, layer.stripID, layer.layerID);
    } else if (!deletedAliasSubtreeIDs.isEmpty()) {
        opposite = clearDanglingAliases(deletedAliasSubtreeIDs);
    }
    strips.setSelection(selection);

    treeRefresh();
    if (replaced)
        strips.dropCachedSequence();
    structureRefresh();
    valueRefresh();

    registerStep(m_document, sequenceID, current, currentSelection, currentTargets, deletedAliasSubtreeIDs, opposite,
        !restoringAliases);
}
