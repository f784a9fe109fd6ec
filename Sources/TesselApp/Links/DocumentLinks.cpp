/*
 * Maintains the tables that lead from a link's source to the parameters depending on it. Both are
 * filled by a rebuild, by reindexParameterLink when one record changes, and by the handlers for
 * added children. One table is keyed by source object and key, the other by the bare key of
 * "absolute:" sources. Notifications from the object model enter through the observers set up
 * here, and handleValueChange uses the tables to pass a changed value on. Added children are
 * indexed before inherited links are stamped and aliases mirrored.
 */
#include "TesselApp/Links/DocumentLinks.h"

#include "TesselApp/Document/FetchedAhead.h"
#include "TesselApp/Document/MainThread.h"
#include "TesselApp/Document/ObjectKeyScan.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Links/LinkUpkeep.h"

#include <QtCore/QPointer>

// Keeps references only, so the document and the upkeep must outlive this object.
DocumentLinks::DocumentLinks(TesselDocument &document, LinkUpkeep &upkeep)
    : m_document(document)
    , m_upkeep(upkeep)
{ }

bool DocumentLinks::refusesLinkEdit(TesselObject &object, const QString &key)
{
    return m_upkeep.refusesLinkEdit(object, key);
}

// Moves one target from the edges of its old link to those of the new one. Either may be absent:
// no old link means an addition, no new link a removal. The old edges go first, so an edge that
// both links share ends up present.
void DocumentLinks::reindexParameterLink(
    const DependencyKey &target, const std::optional<ParameterLink> &old, const std::optional<ParameterLink> &link)
{
    // A record written anew is tried again.
    m_failedTransfers.remove(target);
    if (old) {
        for (const DependencyKey &edge : old->dependencyEdges())
            if (const auto found = parameterLinkDependents.find(edge); found != parameterLinkDependents.end())
                found->remove(target);
        // Absolute sources are also filed under their base key, and this entry must go too, or a
        // change of that key would still reach the target.
        if (ParameterLink::isAbsoluteSourceKey(old->sourceKey))
            if (const auto found = parameterLinkAbsoluteSourceTargets.find(ParameterLink::baseKey(old->sourceKey));
                found != parameterLinkAbsoluteSourceTargets.end())
                found->remove(target);
    }
    if (!link)
        return;
    for (const DependencyKey &edge : link->dependencyEdges())
        parameterLinkDependents[edge].insert(target);
    if (ParameterLink::isAbsoluteSourceKey(link->sourceKey))
        parameterLinkAbsoluteSourceTargets[ParameterLink::baseKey(link->sourceKey)].insert(target);
}

void DocumentLinks::setUpParameterLinkGraph()
{
    TCNotificationCenter &center = TCNotificationCenter::defaultCenter();
    // The observers hold the document weakly, so a notification that comes after its end is
    // ignored.
    const QPointer<TesselDocument> document(&m_document);
    // The object model posts on whatever thread edits; only main-thread edits of this document count.
    parameterLinkValueObserver = center.addObserver(
        TesselObjectDidChangeValueNotification, [document](const TCNotification &notification) {
            if (!isOnMainThread() || !document || notification.sender() == nullptr)
                return;
            const TCValue key = notification.userInfo().value(u"key");
            if (!key.isText())
                return;
            document->links().handleValueChange(*static_cast<const TesselObject *>(notification.sender()), key.text());
        });
    parameterLinkChildAddedObserver
        = center.addObserver(TesselObjectDidAddSubObjectNotification, [document](const TCNotification &notification) {
              if (!isOnMainThread() || !document || notification.sender() == nullptr)
                  return;
              const TesselObjectPtr child = notification.object<TesselObject>();
              if (!child)
                  return;
              document->links().handleChildAdded(*static_cast<const TesselObject *>(notification.sender()), child);
          });
}

// Also turns off handleChildrenAdded and handleChildrenTakingPlaces, which test the child observer
// before doing anything.
void DocumentLinks::removeObservers()
{
    parameterLinkValueObserver.reset();
    parameterLinkChildAddedObserver.reset();
}

void DocumentLinks::rebuildParameterLinkDependencyGraph()
{
    parameterLinkDependents.clear();
    parameterLinkAbsoluteSourceTargets.clear();
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    // The index is built from the tree, so the two hold the same objects unless some share an
    // identifier. The tree is walked in the order its objects were made, mostly ascending memory;
    // the index's hash order missed the cache on nearly every object of a large document.
    qsizetype visited = 0;
    for (const TesselObjectPtr &root : m_document.model().objects())
        visited += indexParameterLinksInTreeOrder(*root);
    // With 10 objects in the tree, two of them sharing an id, the walk counts 10 but the index
    // holds 9. The tables are then cleared and filled from the index, so only indexed objects
    // contribute links.
    if (visited == index.size())
        return;
    parameterLinkDependents.clear();
    parameterLinkAbsoluteSourceTargets.clear();
    for (const TesselObjectPtr &object : index)
        indexParameterLinks(*object);
}

// The list must name every object that holds a link key: the tables are emptied first, and links
// of objects left out would be missing.
void DocumentLinks::rebuildParameterLinkDependencyGraph(const std::vector<const TesselObject *> &linkKeyHolders)
{
    parameterLinkDependents.clear();
    parameterLinkAbsoluteSourceTargets.clear();
    // Mostly one link to each source: growing step by step rehashed the map several times over.
    parameterLinkDependents.reserve(qsizetype(linkKeyHolders.size()));
    for (const TesselObject *object : linkKeyHolders)
        indexParameterLinks(*object);
}

// Returns the number of objects visited, the given one included, which the full rebuild compares
// with the size of the index.
qsizetype DocumentLinks::indexParameterLinksInTreeOrder(const TesselObject &object)
{
    indexParameterLinks(object);
    qsizetype visited = 1;
    visitFetchingAhead(object.subObjects(), 8,
        [&](const TesselObjectPtr &child) { visited += indexParameterLinksInTreeOrder(*child); });
    return visited;
}

void DocumentLinks::indexParameterLinks(const TesselObject &object)
{
    static const QString absolutePrefix = QStringLiteral("absolute:");
    for (const TCKey &key : keysEndingWith(object, u"Link")) {
        // These keys end with "Link" too, but hold automation links, which these tables do not
        // cover.
        if (key.view().endsWith(u"AutomationLink"))
            continue;
        // Drops the four letters of "Link": "volumeLink" becomes "volume".
        const QString parameterKey = key.view().chopped(4).toString();
        const std::optional<ParameterLink> link = ParameterLink::forObject(object, parameterKey);
        if (!link)
            continue;
        const DependencyKey target{object.uuid(), parameterKey};
        parameterLinkDependents[DependencyKey{link->sourceID, link->sourceKey}].insert(target);
        // A source key "absolute:start" is filed under "start", the key that a change notification
        // carries.
        if (link->sourceKey.startsWith(absolutePrefix))
            parameterLinkAbsoluteSourceTargets[link->sourceKey.sliced(absolutePrefix.size())].insert(target);
    }
}

void DocumentLinks::indexParameterLinksInSubtree(const TesselObject &object)
{
    indexParameterLinksInTreeOrder(object);
}

void DocumentLinks::handleValueChange(const TesselObject &object, const QString &key)
{
    // A change of start, or of a folded object's duration, is not noted as a readiness edit; any
    // other change is.
    if (key != u"start" && !(key == u"duration" && object.isFolded()))
        m_document.noteReadinessEdit();
    // Without a link an edit of many objects need not read each one's id.
    if (!parameterLinkDependents.isEmpty())
        parameterLinkSourceValueDidChange(object.uuid(), key);
    // This table is keyed by the changed key alone, so a change on any object finds these targets;
    // the object is passed on with them.
    const auto targets = parameterLinkAbsoluteSourceTargets.constFind(key);
    if (targets != parameterLinkAbsoluteSourceTargets.constEnd() && !targets->isEmpty())
        propagateAbsoluteSourceChange(key, object, *targets);
}

// A child added under a parent outside the document is not indexed; the upkeep is only told of the
// edit. A function input being built detached is ignored altogether.
void DocumentLinks::handleChildAdded(const TesselObject &parent, const TesselObjectPtr &child)
{
    if (m_upkeep.buildingDetachedFunctionInput())
        return;
    if (m_document.holds(parent)) {
        m_document.indexAddedSubtree(child, parent);
        indexParameterLinksInSubtree(*child);
        stampInheritedSelfLinks(child, parent);
        syncAliasMirrors(child, parent);
    } else {
        m_upkeep.noteStructuralEditOutsideTree();
    }
}

// Handles many children at once, making the thread and observer checks itself because it is not
// reached through the notification. All children are indexed before the first is stamped or
// mirrored.
void DocumentLinks::handleChildrenAdded(const TesselObject &parent, const TesselObjectList &children)
{
    if (!parameterLinkChildAddedObserver.isValid() || !isOnMainThread() || m_upkeep.buildingDetachedFunctionInput())
        return;
    if (!m_document.holds(parent)) {
        m_upkeep.noteStructuralEditOutsideTree();
        return;
    }
    // Each result's values (its id, its link keys) are read to index it.
    visitFetchingAhead(children, 8, [&](const TesselObjectPtr &child) {
        m_document.indexAddedSubtree(child, parent);
        indexParameterLinksInSubtree(*child);
    });
    stampInheritedSelfLinks(children, parent);
    syncAliasMirrors(children, parent);
}

// For children that replace others. mayHoldLinkKeys must be true if any child could hold a link
// key, since false skips the search for links in their subtrees.
void DocumentLinks::handleChildrenTakingPlaces(
    const TesselObject &parent, const TesselObjectList &leaving, const TesselObjectList &children, bool mayHoldLinkKeys)
{
    if (!parameterLinkChildAddedObserver.isValid() || !isOnMainThread() || m_upkeep.buildingDetachedFunctionInput())
        return;
    // When the index cannot swap the children in place, they are handled as ordinary additions,
    // which includes indexing their links.
    if (!m_document.indexInPlacesOf(leaving, children, parent, mayHoldLinkKeys)) {
        handleChildrenAdded(parent, children);
        return;
    }
    if (mayHoldLinkKeys)
        visitFetchingAhead(children, 8, [&](const TesselObjectPtr &child) { indexParameterLinksInSubtree(*child); });
    stampInheritedSelfLinks(children, parent, true);
    syncAliasMirrors(children, parent);
}
