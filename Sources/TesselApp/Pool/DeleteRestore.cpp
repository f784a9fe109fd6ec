/*
 * Deletes one subtree together with the layers, aliases and automation links that refer to it, and
 * restores all of it on undo. The deletion gathers its records while the tree is whole, detaches
 * the object, trims the selections, refreshes, and hands the records to an undo step. The restore
 * works in the opposite order, putting the object back before the aliases and layers that need it,
 * and registers a redo that deletes again by id. An observer also tells the document which objects
 * hold automation links as their values change.
 */
#include "TesselApp/Document/ObjectTreeQueries.h"
#include "TesselApp/Links/DocumentLinks.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Pool/LayersShowing.h"

#include "TesselApp/Document/MainThread.h"
#include "TesselApp/Document/ShownName.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Pool/SiblingPlace.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/TCUndoManager.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QThread>

#include <algorithm>

namespace {

bool holdsAnyID(const TesselObject &object, const TesselDocument::ObjectIndex &index)
{
    if (index.contains(object.uuid()))
        return true;
    return std::any_of(object.subObjects().begin(), object.subObjects().end(),
        [&](const TesselObjectPtr &child) { return holdsAnyID(*child, index); });
}

// Works on a copy, so the stored selection changes only through its setter; ids that are not
// selected make no difference.
QSet<QString> withoutAny(const QSet<QString> &selection, const QSet<QString> &ids)
{
    QSet<QString> kept = selection;
    for (const QString &id : ids)
        kept.remove(id);
    return kept;
}

} // namespace

// Redo goes through the lock check even when this first deletion skips it.
void DocumentPool::deleteTreeNode(const QString &id, bool bypassingLock)
{
    deleteSubtree(id, bypassingLock, false);
}

// Neither the deletion nor a later redo stops at a lock.
void DocumentPool::deleteCreatedTreeNode(const QString &id)
{
    deleteSubtree(id, true, true);
}

void DocumentPool::deleteSubtree(const QString &id, bool bypassingLock, bool redoBypassingLock)
{
    const TesselObjectPtr object = m_document.objectIndex().value(id);
    if (!object)
        return;
    if (!bypassingLock && object->isEffectivelyLocked()) {
        m_document.inspector().noticeLocked({object.get()});
        return;
    }
    const QString name = shownName(*object);
    // Taken before the aliases are cleared. An alias inside the subtree that points into it is
    // then in this snapshot and among the cleared ones too; on undo the snapshot brings it back,
    // and its own record is passed over because the id is indexed again.
    SubtreeSnapshot blob = snapshotBlob(*object);
    const TesselObjectPtr parent = object->superObject();
    std::optional<QString> parentID;
    if (parent)
        parentID = parent->uuid();
    const QSet<QString> subtreeIDs = TesselDocument::idsInSubtree(*object);

    QList<ClearedLayer> clearedLayers;
    for (const Strip &strip : m_document.strips().strips())
        clearedLayers.append(layersShowing(strip, subtreeIDs));
    const qsizetype ownLayerCount = clearedLayers.size();

    ClearedAliases clearedAliases = clearDanglingAliases(subtreeIDs);
    QList<ClearedAutomationLink> clearedLinks = clearAutomationLinks(subtreeIDs);

    // Taken after the aliases are cleared, because undo puts the object back before them. With
    // siblings w, x, object and w a cleared wrapper, the position is 1: undo makes x, object and
    // then returns w to 0, which gives the first order again.
    const qsizetype position = SiblingPlace::of(parent ? parent->subObjects() : m_document.model().objects(), object);
    if (parent) {
        parent->removeSubObject(object, true);
    } else {
        TesselObjectList &top = m_document.model().objects();
        top.erase(std::remove(top.begin(), top.end(), object), top.end());
    }
    for (qsizetype i = 0; i < ownLayerCount; ++i)
        setLayerObject(std::nullopt, clearedLayers.at(i).stripID, clearedLayers.at(i).layerID);
    setSelectedTreeNodeIDs(withoutAny(m_selectedTreeNodeIDs, subtreeIDs));
    DocumentStrips &strips = m_document.strips();
    strips.setSelection(withoutAny(strips.selection(), subtreeIDs));
    treeRefresh();
    strips.dropCachedSequence();
    structureRefresh();

    // These layers were already emptied by clearDanglingAliases; they join the list only now, for
    // the undo record.
    clearedLayers.append(clearedAliases.clearedLayers);
    registerDeleteUndo(QStringLiteral("Delete ") + name, std::move(blob), std::move(parentID), std::move(clearedLayers),
        std::move(clearedAliases.clearedAliases), std::move(clearedAliases.clearedAliasWrappers),
        std::move(clearedLinks), redoBypassingLock, position);
}

void DocumentPool::registerDeleteUndo(QString actionName, SubtreeSnapshot blob, std::optional<QString> parentID,
    QList<ClearedLayer> clearedLayers, QList<ClearedAlias> clearedAliases,
    QList<ClearedAliasWrapper> clearedAliasWrappers, QList<ClearedAutomationLink> clearedLinks, bool redoBypassingLock,
    qsizetype position)
{
    TCUndoManager *undo = m_document.undoManager;
    // With no undo manager the deletion stands and its records are dropped.
    if (undo == nullptr)
        return;
    const QPointer<TesselDocument> document(&m_document);
    undo->registerUndo(&m_document,
        [document, blob, parentID, clearedLayers, clearedAliases, clearedAliasWrappers, clearedLinks, actionName,
            redoBypassingLock, position] {
            if (!document || !isOnMainThread())
                return;
            document->pool().restoreDeletedNode(blob, parentID, clearedLayers, clearedAliases, clearedAliasWrappers,
                clearedLinks, actionName, redoBypassingLock, position);
        });
    undo->setActionName(actionName);
}

// Stops before changing anything, and registers no redo, when the snapshot does not restore or one
// of its ids is in use. A parent that has gone since leads to the top level instead.
void DocumentPool::restoreDeletedNode(SubtreeSnapshot blob, std::optional<QString> parentID,
    QList<ClearedLayer> clearedLayers, QList<ClearedAlias> clearedAliases,
    QList<ClearedAliasWrapper> clearedAliasWrappers, QList<ClearedAutomationLink> clearedLinks, QString actionName,
    bool redoBypassingLock, qsizetype position)
{
    const TesselObjectPtr object = blob.restore();
    if (!object)
        return;
    {
        const TesselDocument::ObjectIndex &index = m_document.objectIndex();
        // Ids the document took up again since would be held twice.
        if (holdsAnyID(*object, index))
            return;
        // Back in its place among its siblings, as the saved document had it.
        if (const TesselObjectPtr parent = parentID ? index.value(*parentID) : nullptr) {
            parent->addSubObject(object, true);
            SiblingPlace::moveTo(*parent, object, position);
            m_document.indexAddedSubtree(object, *parent);
        } else {
            SiblingPlace::insertAt(m_document.model().objects(), object, position);
            m_document.links().indexParameterLinksInSubtree(*object);
            m_document.indexAddedTopLevelSubtree(object);
        }
    }
    // A layer is named after its object when pointed at it, so the layers of objects that come back
    // with the aliases wait for them; a layer whose object does not come back stays empty.
    QList<ClearedLayer> waiting;
    // Each layer comes back under the name it had.
    const auto showAgain = [this](const ClearedLayer &layer) {
        // An empty recorded name is passed as no name, which lets setLayerObject take the object's
        // own.
        setLayerObject(layer.objectID, layer.stripID, layer.layerID,
            layer.name.isEmpty() ? std::nullopt : std::optional<QString>(layer.name));
    };
    for (const ClearedLayer &layer : clearedLayers) {
        if (m_document.objectIndex().contains(layer.objectID))
            showAgain(layer);
        else
            waiting.append(layer);
    }
    restoreClearedAliases(clearedAliases, clearedAliasWrappers);
    for (const ClearedLayer &layer : waiting)
        if (m_document.objectIndex().contains(layer.objectID))
            showAgain(layer);

    // Resolved while the index stands: the tree refresh drops it, and the tree does not change
    // between the two.
    std::vector<std::pair<TesselObjectPtr, const ClearedAutomationLink *>> links;
    links.reserve(std::size_t(clearedLinks.size()));
    // A link whose holder is not in the index is dropped. The pairs point into clearedLinks, so
    // that list must not change until the values are written.
    for (const ClearedAutomationLink &link : clearedLinks)
        if (TesselObjectPtr holder = m_document.objectIndex().value(link.objectID))
            links.emplace_back(std::move(holder), &link);
    treeRefresh();
    if (!clearedLinks.isEmpty()) {
        for (const auto &[holder, link] : links)
            holder->setValueForKey(TCValue(link->dict), TCKey(link->storageKey));
        valueRefresh();
    }
    treeRefresh();
    structureRefresh();

    // The redo keeps the id and not the object, and deleteSubtree makes new records from the tree
    // of that moment. The lock choice is passed on for both arguments, so it holds through
    // repeated undo and redo.
    const QString id = object->uuid();
    registerPoolUndo(actionName,
        [id, redoBypassingLock](DocumentPool &pool) { pool.deleteSubtree(id, redoBypassingLock, redoBypassingLock); });
}

void DocumentPool::watchAutomationLinkHolders()
{
    const QPointer<TesselDocument> document(&m_document);
    automationLinkHolderObserver = TCNotificationCenter::defaultCenter().addObserver(
        TesselObjectDidChangeValueNotification, [document](const TCNotification &notification) {
            // Detached trees are edited on other threads; they are no document's holders.
            if (!isOnMainThread() || !document || notification.sender() == nullptr)
                return;
            // Only the key's ending counts: whatever is written under such a key, the sender is
            // noted as a holder. The cast relies on this notification being sent by a
            // TesselObject.
            const TCValue key = notification.userInfo().value(u"key");
            if (key.isText() && key.textView().endsWith(u"AutomationLink"))
                document->noteAutomationLinkHolder(*static_cast<const TesselObject *>(notification.sender()));
        });
}
