/*
 * Removes the aliases whose target is among a set of deleted ids, with the alias sequences left
 * holding nothing else, and puts them back on undo. The clearing first settles the whole set of
 * ids to go, then records snapshots, places and strip layers, and only after that changes the
 * tree, the strips and the index. Its records go into an undo step, or into the pending records of
 * a gesture under way. The restore reads them back in place order and passes over what can no
 * longer be fitted in.
 */
#include "TesselApp/Document/MainThread.h"
#include "TesselApp/Document/ObjectTreeQueries.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Links/DocumentLinks.h"
#include "TesselApp/Links/GestureState.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Pool/LayersShowing.h"
#include "TesselApp/Pool/SiblingPlace.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/Alias.h>
#include <TesselCore/ObjectModel/Pot.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QThread>

#include <algorithm>

namespace {

/// What one walk of the tree gathers for the clearing.
struct AliasScan
{
    std::vector<std::pair<std::shared_ptr<Alias>, TesselObjectPtr>> dangling;
    std::vector<TesselObjectPtr> sequences;
    // Ids that pots name as their jelly or pantry; a sequence at or under one of these is kept
    // even when nothing is left in it.
    QSet<QString> potIDs;
};

/// From the index walk's collections, leaving out what left the tree since and what the index
/// holds twice.
AliasScan scan(TesselDocument &document, const QSet<QString> &deletedIDs)
{
    AliasScan into;
    // Called for its effect: the cached collections read below are filled by the index walk, so
    // the index has to be built first.
    document.objectIndex();
    QSet<const TesselObject *> seen;
    const auto firstSighting = [&](const TesselObject &object) {
        if (!document.isIndexed(object) || seen.contains(&object))
            return false;
        seen.insert(&object);
        return true;
    };
    for (const std::shared_ptr<Alias> &alias : document.cachedAliases()) {
        if (!firstSighting(*alias))
            continue;
        const TCValue target = alias->targetID();
        if (TesselObjectPtr parent = alias->superObject();
            parent && target.isText() && deletedIDs.contains(target.text()))
            into.dangling.emplace_back(alias, std::move(parent));
    }
    for (const std::shared_ptr<AliasSequence> &sequence : document.cachedAliasSequences())
        if (firstSighting(*sequence))
            into.sequences.push_back(sequence);
    for (const std::shared_ptr<Pot> &pot : document.cachedPots()) {
        if (!firstSighting(*pot))
            continue;
        for (const TCValue &id : {pot->jellyID(), pot->pantryID()})
            if (id.isText())
                into.potIDs.insert(id.text());
    }
    return into;
}

// Climbs from the object itself through its parents, so a sequence counts as managed at whatever
// depth it sits below a jelly or pantry, and also when it is one itself.
bool isPotManaged(const TesselObjectPtr &object, const QSet<QString> &potIDs)
{
    if (potIDs.isEmpty())
        return false;
    for (TesselObjectPtr at = object; at; at = at->superObject())
        if (potIDs.contains(at->uuid()))
            return true;
    return false;
}

bool holdsAnyID(const TesselObject &object, const TesselDocument::ObjectIndex &index)
{
    if (index.contains(object.uuid()))
        return true;
    return std::any_of(object.subObjects().begin(), object.subObjects().end(),
        [&](const TesselObjectPtr &child) { return holdsAnyID(*child, index); });
}

} // namespace

// Gives back empty records when no alias points into the deleted ids. All places and snapshots are
// taken before the first removal, since those taken from a half-cleared tree would not fit
// together on restore. The tree and structure refreshes are left to the caller.
ClearedAliases DocumentPool::clearDanglingAliases(const QSet<QString> &deletedSubtreeIDs)
{
    if (deletedSubtreeIDs.isEmpty())
        return {};
    const AliasScan found = scan(m_document, deletedSubtreeIDs);
    if (found.dangling.empty())
        return {};

    QSet<QString> removal;
    QSet<QString> danglingIDs;
    for (const auto &[alias, parent] : found.dangling)
        danglingIDs.insert(alias->uuid());
    removal = danglingIDs;
    // A sequence emptied this way may empty its own parent, so pass until nothing joins.
    for (bool grew = true; grew;) {
        // With S0 holding only S1, S1 holding only a dangling alias, and S0 listed first, pass one
        // adds S1, pass two adds S0, and pass three adds nothing and ends the loop.
        grew = false;
        for (const TesselObjectPtr &sequence : found.sequences) {
            const TesselObjectList &children = sequence->subObjects();
            // A sequence that was empty beforehand stays. It has to be skipped here, because
            // all_of is true over no children.
            if (removal.contains(sequence->uuid()) || children.empty())
                continue;
            const bool allGo = std::all_of(children.begin(), children.end(),
                [&](const TesselObjectPtr &child) { return removal.contains(child->uuid()); });
            if (allGo && !isPotManaged(sequence, found.potIDs)) {
                removal.insert(sequence->uuid());
                grew = true;
            }
        }
    }

    ClearedAliases cleared;
    std::vector<std::pair<TesselObjectPtr, TesselObjectPtr>> wrappers;
    for (const TesselObjectPtr &sequence : found.sequences) {
        if (!removal.contains(sequence->uuid()) || danglingIDs.contains(sequence->uuid()))
            continue;
        TesselObjectPtr parent = sequence->superObject();
        if (parent && removal.contains(parent->uuid()))
            continue;
        cleared.clearedAliasWrappers.append(
            {parent ? std::optional<QString>(parent->uuid()) : std::nullopt, SubtreeSnapshot(*sequence),
                SiblingPlace::of(parent ? parent->subObjects() : m_document.model().objects(), sequence)});
        wrappers.emplace_back(sequence, std::move(parent));
    }
    std::vector<std::pair<TesselObjectPtr, TesselObjectPtr>> aliases;
    for (const auto &[alias, parent] : found.dangling) {
        // An alias in a removed sequence goes and returns with that sequence's snapshot. If S
        // holds dangling aliases a and b only, S alone is recorded; if S also holds a live alias
        // c, S stays and a and b are recorded one by one.
        if (removal.contains(parent->uuid()))
            continue;
        cleared.clearedAliases.append(
            {parent->uuid(), SubtreeSnapshot(*alias), SiblingPlace::of(parent->subObjects(), alias)});
        aliases.emplace_back(alias, parent);
    }
    for (const Strip &strip : m_document.strips().strips())
        cleared.clearedLayers.append(layersShowing(strip, removal));

    TesselObjectList &top = m_document.model().objects();
    // The pairs hold shared pointers, which keep the detached objects alive until unindexSubtree
    // has gone through them below.
    for (const auto &[wrapper, parent] : wrappers) {
        if (parent)
            parent->removeSubObject(wrapper, true);
        else
            top.erase(std::remove(top.begin(), top.end(), wrapper), top.end());
    }
    for (const auto &[alias, parent] : aliases)
        parent->removeSubObject(alias, true);
    // The edited-sequence cache may hold a removed wrapper; canvas edits must not land in it.
    if (!wrappers.empty())
        m_document.strips().dropCachedSequence();
    for (const ClearedLayer &layer : cleared.clearedLayers)
        setLayerObject(std::nullopt, layer.stripID, layer.layerID);
    // Entries are taken out subtree by subtree instead of dropping the index, so lookups can go
    // on; a later scan also relies on this to tell which cached aliases have left the tree.
    for (const auto &[wrapper, parent] : wrappers)
        m_document.unindexSubtree(*wrapper);
    for (const auto &[alias, parent] : aliases)
        m_document.unindexSubtree(*alias);
    return cleared;
}

void DocumentPool::registerClearedAliasesCleanup(const QSet<QString> &subtreeIDs,
    const QList<ClearedAlias> &clearedAliases, const QList<ClearedAliasWrapper> &clearedAliasWrappers)
{
    if (clearedAliases.isEmpty() && clearedAliasWrappers.isEmpty())
        return;
    GestureState &gesture = m_document.gesture();
    if (gesture.isUnderWay()) {
        // Several deletions in one gesture all come back with the gesture's undo.
        if (!gesture.pendingClearedAliasesForGesture)
            gesture.pendingClearedAliasesForGesture.emplace();
        PendingClearedAliases &pending = *gesture.pendingClearedAliasesForGesture;
        pending.subtreeIDs.unite(subtreeIDs);
        pending.clearedAliases.append(clearedAliases);
        pending.clearedAliasWrappers.append(clearedAliasWrappers);
        return;
    }
    TCUndoManager *undo = m_document.undoManager;
    if (undo == nullptr)
        return;
    // Held weakly, so a step that outlives the document does nothing.
    const QPointer<TesselDocument> document(&m_document);
    undo->registerUndo(&m_document, [document, subtreeIDs, clearedAliases, clearedAliasWrappers] {
        if (!document || !isOnMainThread())
            return;
        DocumentPool &pool = document->pool();
        pool.restoreClearedAliases(clearedAliases, clearedAliasWrappers);
        pool.treeRefresh();
        pool.structureRefresh();
        TCUndoManager *redo = document->undoManager;
        if (redo == nullptr)
            return;
        // Redo clears afresh from the ids instead of replaying old records, so its snapshots and
        // places fit the tree as it then stands. Where it finds nothing to clear, no further step
        // is registered.
        redo->registerUndo(document.data(), [document, subtreeIDs] {
            if (!document || !isOnMainThread())
                return;
            const ClearedAliases again = document->pool().clearDanglingAliases(subtreeIDs);
            document->pool().registerClearedAliasesCleanup(
                subtreeIDs, again.clearedAliases, again.clearedAliasWrappers);
        });
    });
}

// Wrappers go first because a gesture merges the records of several deletions: an alias cleared by
// one may belong to a sequence that a later one removed, and needs that sequence back in the
// index.
void DocumentPool::restoreClearedAliases(
    const QList<ClearedAlias> &clearedAliases, const QList<ClearedAliasWrapper> &clearedAliasWrappers)
{
    // Each goes back to its place, the lowest first: the places were taken before any left.
    QList<ClearedAliasWrapper> wrappersInPlaceOrder = clearedAliasWrappers;
    // Take siblings x, a, y, b with a recorded at 1 and b at 3. Putting a back first gives x, a,
    // y, which makes 3 the right place for b again. Mixing the records of different parents does
    // no harm, as only siblings shift each other.
    std::stable_sort(wrappersInPlaceOrder.begin(), wrappersInPlaceOrder.end(),
        [](const ClearedAliasWrapper &a, const ClearedAliasWrapper &b) { return a.position < b.position; });
    QList<ClearedAlias> aliasesInPlaceOrder = clearedAliases;
    std::stable_sort(aliasesInPlaceOrder.begin(), aliasesInPlaceOrder.end(),
        [](const ClearedAlias &a, const ClearedAlias &b) { return a.position < b.position; });
    for (const ClearedAliasWrapper &record : std::as_const(wrappersInPlaceOrder)) {
        const TesselObjectPtr wrapper = record.blob.restore();
        const TesselDocument::ObjectIndex &index = m_document.objectIndex();
        if (!wrapper || holdsAnyID(*wrapper, index))
            continue;
        // A parent that was recorded but is no longer indexed also sends the wrapper to the top
        // level.
        if (const TesselObjectPtr parent = record.parentID ? index.value(*record.parentID) : nullptr) {
            parent->addSubObject(wrapper, true);
            SiblingPlace::moveTo(*parent, wrapper, record.position);
            m_document.indexAddedSubtree(wrapper, *parent);
        } else {
            TesselObjectList &top = m_document.model().objects();
            SiblingPlace::insertAt(top, wrapper, record.position);
            m_document.links().indexParameterLinksInSubtree(*wrapper);
            m_document.indexAddedTopLevelSubtree(wrapper);
        }
    }
    for (const ClearedAlias &record : std::as_const(aliasesInPlaceOrder)) {
        const TesselObjectPtr alias = record.blob.restore();
        const TesselDocument::ObjectIndex &index = m_document.objectIndex();
        const TesselObjectPtr sequence = index.value(record.sequenceID);
        // Unlike a wrapper, an alias has no fallback at the top level: without its sequence it is
        // left out.
        if (!alias || !sequence || holdsAnyID(*alias, index))
            continue;
        sequence->addSubObject(alias, true);
        SiblingPlace::moveTo(*sequence, alias, record.position);
        m_document.indexAddedSubtree(alias, *sequence);
    }
}
