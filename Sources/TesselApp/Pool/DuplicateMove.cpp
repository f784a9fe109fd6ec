/*
 * Duplicates, copies out and moves pool objects, and answers where an object may go. An edit looks
 * its object up in the document's index, changes the tree, refreshes tree and structure, and then
 * registers its undo. New copies are undone by deleting them, moves by moving back to the old
 * parent. The questions about move targets share a cache that holds for one structure revision.
 */
#include "TesselApp/Pool/DocumentPool.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/MainThread.h"
#include "TesselApp/Document/ShownName.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Links/DocumentLinks.h"
#include "TesselApp/Pool/UndoStepName.h"

#include <TesselCore/TCUndoManager.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QThread>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

// The one test for what the notices call events and sequences. It applies to the object being
// moved as well as to the sequence that receives it.
bool isPlain(const TesselObject &object)
{
    return object.isOfType(u"TesselObject");
}

/// The undo of an edit that made `ids` (the main object first): they go whatever locks cover them
/// by then, so the step can never be used up without its redo.
void registerCreatedObjectsUndo(TesselDocument &document, const QStringList &ids, const QString &actionName)
{
    TCUndoManager *undo = document.undoManager;
    if (undo == nullptr)
        return;
    // The undo step may outlive the document; the guarded pointer is then null and the step does
    // nothing.
    const QPointer<TesselDocument> guarded(&document);
    const auto name = std::make_shared<const QString>(actionName);
    undo->registerUndo(&document, [guarded, ids, name] {
        if (!guarded || !isOnMainThread())
            return;
        registerUndoStepName(guarded, name);
        // Goes by id, so the step holds no objects. The ids after the first are the target copies
        // that duplicateTreeNode made along with the main object.
        for (const QString &id : ids)
            guarded->pool().deleteCreatedTreeNode(id);
        registerUndoStepName(guarded, name);
        if (TCUndoManager *running = guarded->undoManager)
            running->setActionName(*name);
    });
    undo->setActionName(actionName);
}

} // namespace

// Each selected object is copied once, in pool order, and several copies share one undo group. Ids
// that lead to no object stay in the list and yield no copy.
void DocumentPool::duplicateTreeNodes(const QSet<QString> &ids)
{
    if (ids.isEmpty())
        return;
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    QStringList kept;
    for (const QString &id : ids) {
        // With a sequence and an event inside it both selected, only the sequence is kept: its
        // copy brings the event's copy along, and a second one would be surplus.
        const TesselObjectPtr object = index.value(id);
        // A selected ancestor's copy holds this object's copy already.
        if (object && object->nearestAncestorWithIdIn(ids))
            continue;
        kept.append(id);
    }
    std::vector<std::pair<int, QString>> ordered;
    ordered.reserve(std::size_t(kept.size()));
    // A QSet has no dependable order, so the pool's walk gives it. Ids without a position get the
    // largest int and come last, sorted among themselves by id.
    for (const QString &id : kept)
        ordered.emplace_back(poolWalkPosition(id).value_or(std::numeric_limits<int>::max()), id);
    std::sort(ordered.begin(), ordered.end());

    TCUndoManager *undo = m_document.undoManager;
    // A single object needs no group: the step that duplicateTreeNode registers already carries
    // that object's name.
    const bool grouped = kept.size() > 1 && undo != nullptr;
    // Shared and still empty, because the step's name must be registered before the first copy
    // while the number of copies is known only after the last. The text written below reaches the
    // earlier registration through the pointer.
    const auto groupName = std::make_shared<QString>();
    const QPointer<TesselDocument> document(&m_document);
    if (grouped) {
        undo->beginUndoGrouping();
        registerUndoStepName(document, groupName);
    }
    QSet<QString> copies;
    for (const auto &[position, id] : ordered)
        if (const std::optional<QString> copy = duplicateTreeNode(id))
            copies.insert(*copy);
    if (grouped) {
        *groupName = QCoreApplication::translate("Pool", "Duplicate %n Objects", nullptr, int(copies.size()));
        if (copies.isEmpty()) {
            // Left empty, the group is dropped when it closes.
            undo->removeAllActionsWithTarget(groupName.get());
        } else {
            registerUndoStepName(document, groupName);
            undo->setActionName(*groupName);
        }
        // Closes the group on both branches; left open, it would take in later edits.
        undo->endUndoGrouping();
    }
    if (!copies.isEmpty())
        setSelectedTreeNodeIDs(copies);
}

// Puts the copy beside the original, under the same parent or at the top level. Returns no id when
// the object is unknown or can't be copied. A locked original may be duplicated, as it isn't
// changed itself.
std::optional<QString> DocumentPool::duplicateTreeNode(const QString &id)
{
    const TesselObjectPtr object = m_document.objectIndex().value(id);
    if (!object)
        return std::nullopt;
    const TesselObjectPtr copy = object->copy();
    if (!copy)
        return std::nullopt;
    // "Riff" becomes "Riff_copy". An object whose name isn't text gets no new name.
    const TCValue name = object->valueForKey(u"name");
    if (name.isText())
        copy->setValueForKey(TCValue(name.text() + QStringLiteral("_copy")), TCKey("name"));
    // The copy would otherwise take over the original's locks and could not be edited.
    copy->setValueForKey(TCValue(false), TCKey("locked"));
    clearParameterLocks(*copy);
    // The ids returned here go into the undo below, so that these copies leave together with the
    // main one.
    const QStringList targetCopies = duplicateRealTargets(copy);

    // The two places are indexed differently: under a parent one call takes the copy and its
    // parent, while at the top level the parameter links are indexed by a call of their own.
    if (const TesselObjectPtr parent = object->superObject()) {
        parent->addSubObject(copy, true);
        m_document.indexAddedSubtree(copy, *parent);
    } else {
        m_document.model().objects().push_back(copy);
        m_document.links().indexParameterLinksInSubtree(*copy);
        m_document.indexAddedTopLevelSubtree(copy);
    }
    treeRefresh();
    structureRefresh();

    const QString copyID = copy->uuid();
    registerCreatedObjectsUndo(m_document, QStringList{copyID} + targetCopies,
        QCoreApplication::translate("Pool", "Duplicate %1").arg(shownName(*object)));
    return copyID;
}

void DocumentPool::copyTreeNodesOut(const QSet<QString> &ids)
{
    QSet<QString> copies;
    // Walks a copy of the set, so the loop holds even if the caller's set changes with the edits.
    for (const QString &id : QSet<QString>(ids))
        if (const std::optional<QString> copy = copyTreeNodeOut(id))
            copies.insert(*copy);
    if (!copies.isEmpty())
        setSelectedTreeNodeIDs(copies);
}

// Unlike duplicateTreeNode, this puts the copy at the top level wherever the original sits, keeps
// its name, and refuses an object that is locked.
std::optional<QString> DocumentPool::copyTreeNodeOut(const QString &id)
{
    const TesselObjectPtr object = m_document.objectIndex().value(id);
    if (!object || object->isEffectivelyLocked())
        return std::nullopt;
    const TesselObjectPtr copy = object->copy();
    if (!copy)
        return std::nullopt;
    m_document.model().objects().push_back(copy);
    m_document.links().indexParameterLinksInSubtree(*copy);
    m_document.indexAddedTopLevelSubtree(copy);
    treeRefresh();
    structureRefresh();

    const QString copyID = copy->uuid();
    // A lock given to the copy since must not leave the undo used up and the copy in place.
    registerCreatedObjectsUndo(
        m_document, {copyID}, QCoreApplication::translate("Pool", "Copy %1 Out of Sequence").arg(shownName(*object)));
    return copyID;
}

void DocumentPool::moveTreeNodesOutOfSequence(const QSet<QString> &ids)
{
    for (const QString &id : QSet<QString>(ids)) {
        const TesselObjectPtr object = m_document.objectIndex().value(id);
        // Locked objects are passed over silently here; moveTreeNode would post a notice for each.
        if (!object || object->isEffectivelyLocked())
            continue;
        moveTreeNode(
            id, std::nullopt, QCoreApplication::translate("Pool", "Move %1 Out of Sequence").arg(shownName(*object)));
    }
}

void DocumentPool::moveTreeNodesIntoSequence(const QSet<QString> &ids, const QString &sequenceID)
{
    for (const QString &id : QSet<QString>(ids))
        if (id != sequenceID)
            moveTreeNodeIntoSequence(id, sequenceID);
}

void DocumentPool::moveTreeNodeIntoSequence(const QString &id, const QString &sequenceID)
{
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    const TesselObjectPtr object = index.value(id);
    if (!object)
        return;
    const QString name = shownName(*object);
    // The object is judged before the target, so an unsuitable object is named in the notice even
    // when the target is unsuitable too.
    if (!isPlain(*object)) {
        m_document.notices().setFunctionNotice(u'"' + name + QStringLiteral("\" is ") + object->type()
            + QStringLiteral(" — only events and sequences can go inside a sequence."));
        return;
    }
    const TesselObjectPtr sequence = index.value(sequenceID);
    if (!sequence || !isPlain(*sequence)) {
        m_document.notices().setFunctionNotice(
            QStringLiteral("A sequence is the only thing an object can be moved into."));
        return;
    }
    moveTreeNode(id, sequenceID, QCoreApplication::translate("Pool", "Move %1 Into Sequence").arg(name));
}

// No target means the top level. Each refusal comes before the first change to the tree, so false
// means that nothing moved and no undo was registered.
bool DocumentPool::moveTreeNode(const QString &id, const std::optional<QString> &targetID, const QString &actionName)
{
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    const TesselObjectPtr object = index.value(id);
    if (!object)
        return false;
    if (object->isEffectivelyLocked()) {
        m_document.inspector().noticeLocked({object.get()});
        return false;
    }
    // Taken before the move, since the undo needs the parent that the object is about to leave.
    const TesselObjectPtr oldParent = object->superObject();
    std::optional<QString> oldParentID;
    if (oldParent)
        oldParentID = oldParent->uuid();
    TesselObjectList &top = m_document.model().objects();

    if (!targetID) {
        if (!oldParent)
            return false;
        oldParent->removeSubObject(object, true);
        top.push_back(object);
    } else {
        if (oldParentID == targetID)
            return false;
        const TesselObjectPtr target = index.value(*targetID);
        if (!target)
            return false;
        // Moving an object into itself or into something it holds would close a ring and cut the
        // whole branch off from the pool.
        if (target == object || object->isSuperOf(target.get()))
            return false;
        if (target->isEffectivelyLocked()) {
            m_document.inspector().noticeLocked({target.get()});
            return false;
        }
        // `object` owns a reference, so the object lives on while it is in neither list.
        if (oldParent)
            oldParent->removeSubObject(object, true);
        else
            top.erase(std::remove(top.begin(), top.end(), object), top.end());
        target->addSubObject(object, true);
        prepareChildViewDefaults(TesselObjectList{object}, target);
    }
    treeRefresh();
    structureRefresh();

    // Undo is the same move towards the old parent, and that call registers its own undo, which
    // serves as the redo. After a move from S1 to S2, undoing moves back to S1 and registers S2
    // again. Ids are kept, not pointers, and looked up anew each time.
    registerPoolUndo(actionName,
        [id, oldParentID, actionName](DocumentPool &pool) { pool.moveTreeNode(id, oldParentID, actionName); });
    return true;
}

// Looks at the kind only; a lock is left for moveTreeNode to refuse with a notice.
bool DocumentPool::canMoveIntoSequence(const QString &id)
{
    const TesselObjectPtr object = m_document.objectIndex().value(id);
    return object && isPlain(*object);
}

QList<PoolMoveTarget> DocumentPool::moveTargets(const QString &excluding)
{
    // Any change of structure may alter any list, so a new revision empties the whole cache.
    if (cachedMoveTargetsRevision != m_structureRevision) {
        cachedMoveTargets.clear();
        cachedMoveTargetsRevision = m_structureRevision;
    }
    const auto cached = cachedMoveTargets.constFind(excluding);
    if (cached != cachedMoveTargets.constEnd())
        return *cached;
    QList<PoolMoveTarget> targets;
    const TesselObjectPtr object = m_document.objectIndex().value(excluding);
    // An unknown object, one of another kind or one outside the walk has no targets. That empty
    // list is cached like any other.
    const std::optional<int> position = object && isPlain(*object) ? poolWalkPosition(excluding) : std::nullopt;
    if (position) {
        const std::vector<PoolWalkEntry> &walk = poolWalk();
        const PoolWalkEntry &own = walk[std::size_t(*position)];
        for (const PoolWalkEntry &entry : walk) {
            // Leaves out the object's own subtree, for the ring that moveTreeNode refuses. The
            // present parent stays in the list, though a move there changes nothing.
            if (own.holdsInSubtree(entry.preOrder) || !isPlain(*entry.object))
                continue;
            const TCValue name = entry.object->valueForKey(u"name");
            targets.append({entry.object->uuid(), name.isText() ? name.text() : QStringLiteral("untitled")});
        }
    }
    cachedMoveTargets.insert(excluding, targets);
    return targets;
}

// Answers from the cached list if this revision has one, but never builds it.
bool DocumentPool::isMoveTarget(const QString &moving, const QString &into)
{
    const auto cached = cachedMoveTargetsRevision == m_structureRevision ? cachedMoveTargets.constFind(moving)
                                                                         : cachedMoveTargets.constEnd();
    if (cached != cachedMoveTargets.constEnd())
        return std::any_of(cached->begin(), cached->end(), [&](const PoolMoveTarget &t) { return t.id == into; });
    // By the index and the parents: the pool's walk is made again after every change of structure, a
    // pass over the whole pool that an edit of two events in a large piece would otherwise pay.
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    const TesselObjectPtr object = index.value(moving);
    const TesselObjectPtr target = index.value(into);
    if (!object || !target || !isPlain(*object) || !isPlain(*target) || !m_document.holds(*object)
        || !m_document.holds(*target))
        return false;
    // Climbs from the target to the top. With S2 inside S1, moving S1 into S2 climbs from S2 to
    // S1, meets the moving object and is refused.
    for (TesselObjectPtr up = target; up; up = up->superObject())
        if (up == object)
            return false;
    return true;
}
