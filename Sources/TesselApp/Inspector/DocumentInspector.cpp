#include "TesselApp/Inspector/DocumentInspector.h"

#include "TesselApp/Pool/ParameterRepertoire.h"

#include "TesselApp/Document/FetchedAhead.h"
#include "TesselApp/Document/MainThread.h"
#include "TesselApp/Document/ObjectKeyScan.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QThread>

DocumentInspector::DocumentInspector(TesselDocument &document)
    : parameterRepertoire(std::make_shared<ParameterRepertoire>())
    , m_document(document)
{ }

DocumentInspector::~DocumentInspector() = default;

void DocumentInspector::setUpParameterLinkGraph()
{
    TCNotificationCenter &center = TCNotificationCenter::defaultCenter();
    const QPointer<TesselDocument> document(&m_document);
    // The object model posts on whatever thread edits; only main-thread edits of this document count.
    parameterLinkValueObserver
        = center.addObserver(TesselObjectDidChangeValueNotification, [document](const TCNotification &notification) {
              if (!isOnMainThread() || !document || notification.sender() == nullptr)
                  return;
              const TCValue key = notification.userInfo().value(u"key");
              if (!key.isText())
                  return;
              document->inspector().handleValueChange(
                  *static_cast<const TesselObject *>(notification.sender()), key.text());
          });
    parameterLinkChildAddedObserver
        = center.addObserver(TesselObjectDidAddSubObjectNotification, [document](const TCNotification &notification) {
              if (!isOnMainThread() || !document || notification.sender() == nullptr)
                  return;
              const TesselObjectPtr child = notification.object<TesselObject>();
              if (!child)
                  return;
              document->inspector().handleChildAdded(*static_cast<const TesselObject *>(notification.sender()), child);
          });
}

void DocumentInspector::removeObservers()
{
    parameterLinkValueObserver.reset();
    parameterLinkChildAddedObserver.reset();
}

void DocumentInspector::rebuildParameterLinkDependencyGraph()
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
    if (visited == index.size())
        return;
    parameterLinkDependents.clear();
    parameterLinkAbsoluteSourceTargets.clear();
    for (const TesselObjectPtr &object : index)
        indexParameterLinks(*object);
}

void DocumentInspector::rebuildParameterLinkDependencyGraph(const std::vector<const TesselObject *> &linkKeyHolders)
{
    parameterLinkDependents.clear();
    parameterLinkAbsoluteSourceTargets.clear();
    // Mostly one link to each source: growing step by step rehashed the map several times over.
    parameterLinkDependents.reserve(qsizetype(linkKeyHolders.size()));
    for (const TesselObject *object : linkKeyHolders)
        indexParameterLinks(*object);
}

qsizetype DocumentInspector::indexParameterLinksInTreeOrder(const TesselObject &object)
{
    indexParameterLinks(object);
    qsizetype visited = 1;
    visitFetchingAhead(object.subObjects(), 8,
        [&](const TesselObjectPtr &child) { visited += indexParameterLinksInTreeOrder(*child); });
    return visited;
}

void DocumentInspector::indexParameterLinks(const TesselObject &object)
{
    static const QString absolutePrefix = QStringLiteral("absolute:");
    for (const TCKey &key : keysEndingWith(object, u"Link")) {
        if (key.view().endsWith(u"AutomationLink"))
            continue;
        const QString parameterKey = key.view().chopped(4).toString();
        const std::optional<ParameterLink> link = ParameterLink::forObject(object, parameterKey);
        if (!link)
            continue;
        const DependencyKey target{object.uuid(), parameterKey};
        parameterLinkDependents[DependencyKey{link->sourceID, link->sourceKey}].insert(target);
        if (link->sourceKey.startsWith(absolutePrefix))
            parameterLinkAbsoluteSourceTargets[link->sourceKey.sliced(absolutePrefix.size())].insert(target);
    }
}

void DocumentInspector::indexParameterLinksInSubtree(const TesselObject &object)
{
    indexParameterLinksInTreeOrder(object);
}

void DocumentInspector::handleValueChange(const TesselObject &object, const QString &key)
{
    if (key != u"start" && !(key == u"duration" && object.isFolded()))
        m_document.noteReadinessEdit();
    parameterLinkSourceValueDidChange(object.uuid(), key);
    const auto targets = parameterLinkAbsoluteSourceTargets.constFind(key);
    if (targets != parameterLinkAbsoluteSourceTargets.constEnd() && !targets->isEmpty())
        propagateAbsoluteSourceChange(key, object, *targets);
}

void DocumentInspector::handleChildAdded(const TesselObject &parent, const TesselObjectPtr &child)
{
    if (m_document.pool().buildingDetachedFunctionInput)
        return;
    if (m_document.holds(parent)) {
        m_document.indexAddedSubtree(child, parent);
        indexParameterLinksInSubtree(*child);
        stampInheritedSelfLinks(child, parent);
        syncAliasMirrors(child, parent);
    } else {
        m_document.pool().resetAfterStructuralEdit();
    }
}

void DocumentInspector::handleChildrenAdded(const TesselObject &parent, const TesselObjectList &children)
{
    if (!parameterLinkChildAddedObserver.isValid() || !isOnMainThread()
        || m_document.pool().buildingDetachedFunctionInput)
        return;
    if (!m_document.holds(parent)) {
        m_document.pool().resetAfterStructuralEdit();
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

void DocumentInspector::handleChildrenTakingPlaces(
    const TesselObject &parent, const TesselObjectList &leaving, const TesselObjectList &children, bool mayHoldLinkKeys)
{
    if (!parameterLinkChildAddedObserver.isValid() || !isOnMainThread()
        || m_document.pool().buildingDetachedFunctionInput)
        return;
    if (!m_document.indexInPlacesOf(leaving, children, parent, mayHoldLinkKeys)) {
        handleChildrenAdded(parent, children);
        return;
    }
    if (mayHoldLinkKeys)
        visitFetchingAhead(children, 8, [&](const TesselObjectPtr &child) { indexParameterLinksInSubtree(*child); });
    stampInheritedSelfLinks(children, parent, true);
    syncAliasMirrors(children, parent);
}

void DocumentInspector::setSelection(const QSet<QString> &ids)
{
    m_document.strips().setSelection(ids);
    if (!ids.isEmpty())
        m_document.pool().setSelectedTreeNodeIDs({});
}
