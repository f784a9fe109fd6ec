/*
 * Moves objects in the pool tree, either to an index among their siblings or by a drop before,
 * after or into a target. A drop beside a sibling becomes an index for reorderTreeNode. A drop
 * into a target, or beside one with another parent, goes through moveTreeNode, and in the second
 * case a reorder follows. Each step looks its objects up by ID again, so it works on the tree as
 * the step before left it.
 */
#include "TesselApp/Pool/DocumentPool.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/MainThread.h"
#include "TesselApp/Document/ShownName.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Pool/UndoStepName.h"

#include <TesselCore/TCUndoManager.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QThread>

#include <algorithm>
#include <memory>

namespace {

bool isPlain(const TesselObject &object)
{
    return object.isOfType(u"TesselObject");
}

// Compares by identity, not by name or ID, and answers -1 when the object is not in the list.
int indexIn(const TesselObjectList &siblings, const TesselObject *object)
{
    const auto found = std::find_if(
        siblings.begin(), siblings.end(), [object](const TesselObjectPtr &sibling) { return sibling.get() == object; });
    return found == siblings.end() ? -1 : int(found - siblings.begin());
}

} // namespace

// Two top-level objects count as siblings, since both parents are null. The answer is empty for an
// object paired with itself, for an unknown ID and for objects with different parents.
std::optional<PoolReorderSiblings> DocumentPool::reorderSiblingIndices(
    const QString &draggedID, const QString &targetID)
{
    if (draggedID == targetID)
        return std::nullopt;
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    const TesselObjectPtr dragged = index.value(draggedID);
    const TesselObjectPtr target = index.value(targetID);
    if (!dragged || !target)
        return std::nullopt;
    const TesselObjectPtr parent = dragged->superObject();
    if (parent != target->superObject())
        return std::nullopt;
    const TesselObjectList &siblings = parent ? parent->subObjects() : m_document.model().objects();
    const int draggedIndex = indexIn(siblings, dragged.get());
    const int targetIndex = indexIn(siblings, target.get());
    if (draggedIndex < 0 || targetIndex < 0)
        return std::nullopt;
    return PoolReorderSiblings{dragged, draggedIndex, targetIndex};
}

bool DocumentPool::reorderTreeNodePlacingBefore(const QString &draggedID, const QString &targetID)
{
    const std::optional<PoolReorderSiblings> siblings = reorderSiblingIndices(draggedID, targetID);
    if (!siblings)
        return false;
    // reorderTreeNode wants the index the object has at the end, once it has been taken out of its
    // old place. In A B C D, dragging A before D gives 3 - 1 = 2, so B C A D. Dragging D before B
    // shifts nothing ahead of the target and gives 1, so A D B C.
    const int index
        = siblings->draggedIndex < siblings->targetIndex ? siblings->targetIndex - 1 : siblings->targetIndex;
    return reorderTreeNode(
        draggedID, index, QCoreApplication::translate("Pool", "Reorder %1").arg(shownName(*siblings->dragged)));
}

bool DocumentPool::reorderTreeNodePlacingAfter(const QString &draggedID, const QString &targetID)
{
    const std::optional<PoolReorderSiblings> siblings = reorderSiblingIndices(draggedID, targetID);
    if (!siblings)
        return false;
    // The same reckoning for the far side of the target. In A B C D, dragging A after C gives 2,
    // so B C A D; dragging D after A gives 0 + 1 = 1, so A D B C.
    const int index
        = siblings->draggedIndex < siblings->targetIndex ? siblings->targetIndex : siblings->targetIndex + 1;
    return reorderTreeNode(
        draggedID, index, QCoreApplication::translate("Pool", "Reorder %1").arg(shownName(*siblings->dragged)));
}

// Takes the final position among the siblings, clamped to the list. False means that nothing
// changed: the ID is unknown, the object is locked, or it already stands there.
bool DocumentPool::reorderTreeNode(const QString &id, int index, const QString &actionName)
{
    const TesselObjectPtr object = m_document.objectIndex().value(id);
    if (!object)
        return false;
    if (object->isEffectivelyLocked()) {
        m_document.inspector().noticeLocked({object.get()});
        return false;
    }
    const TesselObjectPtr parent = object->superObject();
    TesselObjectList &top = m_document.model().objects();
    const TesselObjectList &siblings = parent ? parent->subObjects() : top;
    const int current = indexIn(siblings, object.get());
    if (current < 0)
        return false;
    // The object was found among its siblings, so the list has at least one entry and the upper
    // bound cannot fall below 0, which std::clamp needs.
    const int clamped = std::clamp(index, 0, int(siblings.size()) - 1);
    if (clamped == current)
        return false;
    if (parent) {
        parent->moveSubObject(object, std::size_t(clamped));
    } else {
        // The object variable holds a reference of its own, so the erase cannot destroy what is
        // inserted next. The list is one shorter by then, and its new size is still a valid place
        // to insert: the end.
        top.erase(top.begin() + current);
        top.insert(top.begin() + std::min(std::ptrdiff_t(clamped), std::ptrdiff_t(top.size())), object);
    }
    treeRefresh();
    structureRefresh();

    // Undo runs the same method with the old index, and that call registers the way back in turn:
    // a move from 0 to 2 registers a move to 0, which registers a move to 2 when it runs.
    registerPoolUndo(
        actionName, [id, current, actionName](DocumentPool &pool) { pool.reorderTreeNode(id, current, actionName); });
    return true;
}

bool DocumentPool::canDropTreeNode(const QString &draggedID, const QString &targetID)
{
    if (draggedID == targetID)
        return false;
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    const TesselObjectPtr dragged = index.value(draggedID);
    const TesselObjectPtr target = index.value(targetID);
    if (!dragged || !target || !isPlain(*dragged) || !isPlain(*target))
        return false;
    // A target inside the dragged object would close a loop in the tree, and a target that is
    // already its parent would change nothing.
    return !dragged->isSuperOf(target.get()) && dragged->superObject() != target;
}

bool DocumentPool::dropTreeNode(const QString &draggedID, PoolReorderPlacement placement, const QString &targetID)
{
    if (draggedID == targetID)
        return false;
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    const TesselObjectPtr dragged = index.value(draggedID);
    const TesselObjectPtr target = index.value(targetID);
    if (!dragged || !target)
        return false;
    const QString name = shownName(*dragged);
    DocumentNotices &notices = m_document.notices();

    if (placement == PoolReorderPlacement::into) {
        if (!canDropTreeNode(draggedID, targetID)) {
            if (isPlain(*target)) {
                const TCValue targetName = target->valueForKey(u"name");
                notices.setFunctionNotice(u'"' + name + QStringLiteral("\" cannot go inside ")
                    + (targetName.isText() ? u'"' + targetName.text() + u'"' : QStringLiteral("that")) + u'.');
            } else {
                notices.setFunctionNotice(QStringLiteral("A sequence is the only thing an object can be moved into."));
            }
            return false;
        }
        // Both are events or sequences now, so this is the move Move Into makes; its answer tells
        // whether a lock refused it.
        return moveTreeNode(
            draggedID, targetID, QCoreApplication::translate("Pool", "Move %1 Into Sequence").arg(name));
    }

    const bool before = placement == PoolReorderPlacement::before;
    const TesselObjectPtr newParent = target->superObject();
    // Equal parents, two null ones included, need only a reorder, which registers its own undo
    // step.
    if (newParent == dragged->superObject())
        return before ? reorderTreeNodePlacingBefore(draggedID, targetID)
                      : reorderTreeNodePlacingAfter(draggedID, targetID);
    // A null parent is the top level, where neither the type rule nor the loop rule applies.
    if (newParent) {
        if (!isPlain(*dragged) || !isPlain(*newParent)) {
            notices.setFunctionNotice(u'"' + name + QStringLiteral("\" is ") + dragged->type()
                + QStringLiteral(" — only events and sequences can go inside a sequence."));
            return false;
        }
        // The target may lie inside the dragged object. Its parent is then the dragged object
        // itself or something further down in it.
        if (newParent == dragged || dragged->isSuperOf(newParent.get())) {
            notices.setFunctionNotice(u'"' + name + QStringLiteral("\" cannot be moved inside itself."));
            return false;
        }
    }
    std::optional<QString> newParentID;
    if (newParent)
        newParentID = newParent->uuid();

    // The address of this string is also the target by which undo actions are removed below, so
    // the same string must last through the whole method.
    const auto actionName = std::make_shared<const QString>(QCoreApplication::translate("Pool", "Move %1").arg(name));
    TCUndoManager *undo = m_document.undoManager;
    const QPointer<TesselDocument> document(&m_document);
    if (undo != nullptr) {
        // Groups the move and the reorder after it, so that one undo takes back both.
        undo->beginUndoGrouping();
        registerUndoStepName(document, actionName);
    }
    const bool moved = moveTreeNode(draggedID, newParentID, *actionName);
    // The two are siblings only after the move, and the reorder refuses anything else. Its answer
    // is not used, because false can simply mean that the object already landed in the right
    // place.
    if (moved) {
        if (before)
            reorderTreeNodePlacingBefore(draggedID, targetID);
        else
            reorderTreeNodePlacingAfter(draggedID, targetID);
    }
    if (undo != nullptr) {
        if (moved) {
            registerUndoStepName(document, actionName);
        } else {
            // The group keeps nothing, so it leaves no undo step.
            undo->removeAllActionsWithTarget(actionName.get());
        }
        // The reorder brings a name of its own, "Reorder …"; setting this one last names the whole
        // step after the move.
        undo->setActionName(*actionName);
        undo->endUndoGrouping();
    }
    return moved;
}
