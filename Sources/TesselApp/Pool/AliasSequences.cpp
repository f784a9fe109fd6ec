/*
 * Creates alias mirrors of chosen objects and copies the objects that aliases stand for.
 * createAliasSequence() checks everything first, the number supply included, and changes the model
 * after that, so a refusal adds no object. duplicateRealTargets() makes copies, and
 * registerDuplicatedRealTargetCleanup() takes such ids to delete the copies on undo, or puts them
 * aside during a gesture.
 */
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/MainThread.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Links/DocumentLinks.h"
#include "TesselApp/Links/GestureState.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/Alias.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QScopeGuard>
#include <QtCore/QThread>

#include <limits>

namespace {

/// How many mirror objects the mirror of `object` is made of: one per object of its subtree.
qint64 mirrorSize(const TesselObject &object)
{
    // Counts the object itself: one with two childless children gives 3.
    qint64 size = 1;
    for (const TesselObjectPtr &child : object.subObjects())
        size += mirrorSize(*child);
    return size;
}

} // namespace

std::optional<QString> DocumentPool::createAliasSequence(const QSet<QString> &ids)
{
    if (ids.isEmpty())
        return std::nullopt;
    TesselObjectList mirrored;
    qint64 numbersNeeded = 0;
    {
        const TesselDocument::ObjectIndex &index = m_document.objectIndex();
        for (const QString &id : ids) {
            TesselObjectPtr object = index.value(id);
            // Unknown ids and plain file types are passed over; if nothing is left, no alias is
            // made.
            if (!object || plainFileTypes().contains(object->getType()))
                continue;
            numbersNeeded += mirrorSize(*object);
            mirrored.push_back(std::move(object));
        }
    }
    if (mirrored.empty())
        return std::nullopt;
    // A single folded object needs no wrapper: its mirror is the result. Otherwise an
    // AliasSequence goes around the mirrors and takes one number more.
    const bool standsAlone = mirrored.size() == 1 && mirrored.front()->isFolded();
    if (!standsAlone)
        ++numbersNeeded;

    // With 7 as the highest number and mirrors of sizes 3 and 1 plus the wrapper, 5 numbers are
    // needed, 8 to 12. The check below subtracts from the maximum because adding to the highest
    // number could itself overflow.
    const qint64 highest = highestExistingNumber(QStringLiteral("jelly"));
    // Numbers never wrap: rather than repeat a jelly name, nothing is made.
    if (highest > std::numeric_limits<qint64>::max() - numbersNeeded) {
        m_document.notices().setFunctionNotice(
            QStringLiteral("No alias was created: no free jelly number is left in this document."));
        return std::nullopt;
    }
    qint64 nextJellyNumber = highest + 1;
    TesselObjectPtr result;
    if (standsAlone) {
        result = DocumentLinks::aliasMirror(*mirrored.front(), nextJellyNumber);
    } else {
        result = TesselObject::make<AliasSequence>();
        for (const TesselObjectPtr &object : mirrored)
            result->addSubObject(DocumentLinks::aliasMirror(*object, nextJellyNumber), false);
        // Named after the mirrors are made, with the number as those calls left it.
        result->setValueForKey(TCValue(QStringLiteral("jelly") + QString::number(nextJellyNumber)), TCKey("name"));
    }

    m_document.model().objects().push_back(result);
    treeRefresh();
    structureRefresh();
    const QString resultID = result->uuid();
    setSelectedTreeNodeIDs({resultID});

    if (TCUndoManager *undo = m_document.undoManager) {
        // The undo step may outlive the document, so it holds a guarded pointer, and the id in
        // place of the object.
        const QPointer<TesselDocument> document(&m_document);
        undo->registerUndo(&m_document, [document, resultID] {
            if (!document || !isOnMainThread())
                return;
            document->pool().deleteTreeNode(resultID, false);
            // The delete names its own steps; its redo stays the creation.
            if (TCUndoManager *redo = document->undoManager; redo != nullptr && redo->isUndoing())
                redo->setActionName(QStringLiteral("Create Alias"));
        });
        undo->setActionName(QStringLiteral("Create Alias"));
    }
    return resultID;
}

QStringList DocumentPool::duplicateRealTargets(const TesselObjectPtr &object)
{
    QStringList copyIDs;
    if (!object)
        return copyIDs;
    DocumentStrips &strips = m_document.strips();
    // The old value is put back on leaving, so a caller that had already suppressed the sync keeps
    // it suppressed.
    const bool wasSuppressing = strips.suppressAliasMirrorSync;
    strips.suppressAliasMirrorSync = true;
    const auto restoreSuppression = qScopeGuard([&] { strips.suppressAliasMirrorSync = wasSuppressing; });

    // Works on a list gathered beforehand, so adding copies does not disturb the loop. Two leaves
    // with the same target get a copy each.
    for (const std::shared_ptr<Alias> &leaf : aliasLeaves(object)) {
        const TCValue targetID = leaf->targetID();
        if (!targetID.isText())
            continue;
        // Looked up anew in each pass, as the copies added below change the document.
        const TesselObjectPtr target = m_document.objectIndex().value(targetID.text());
        if (!target)
            continue;
        const TesselObjectPtr copy = target->copy();
        // A nested target's copy joins the same parent; a top-level one is appended to the model's
        // list.
        if (const TesselObjectPtr parent = target->superObject()) {
            parent->addSubObject(copy, true);
            m_document.indexAddedSubtree(copy, *parent);
        } else {
            m_document.model().objects().push_back(copy);
            m_document.links().indexParameterLinksInSubtree(*copy);
        }
        leaf->setTargetID(TCValue(copy->uuid()));
        copyIDs.append(copy->uuid());
    }
    if (!copyIDs.isEmpty())
        treeRefresh();
    return copyIDs;
}

void DocumentPool::registerDuplicatedRealTargetCleanup(const QStringList &ids)
{
    if (ids.isEmpty())
        return;
    GestureState &gesture = m_document.gesture();
    // No undo step is registered here while a gesture runs; the ids wait in the gesture state.
    if (gesture.isUnderWay()) {
        gesture.pendingDuplicatedRealTargetIDs.append(ids);
        return;
    }
    TCUndoManager *undo = m_document.undoManager;
    if (undo == nullptr)
        return;
    const QPointer<TesselDocument> document(&m_document);
    // Unnamed, so that it joins the step of the edit that made the copies.
    undo->registerUndo(&m_document, [document, ids] {
        if (!document || !isOnMainThread())
            return;
        for (const QString &id : ids)
            document->pool().deleteCreatedTreeNode(id);
    });
}
