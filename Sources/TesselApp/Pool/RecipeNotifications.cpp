#include "TesselApp/Pool/DocumentPool.h"

#include "TesselApp/Document/MainThread.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Pool/PoolFileViewer.h"

#include <TesselCore/ObjectModel/Pot.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QThread>

#include <utility>

// MARK: Recipe notifications

void DocumentPool::notePoolMutatedByRecipe(const QSet<QString> &affecting)
{
    treeRefresh();
    pendingRevisionPublish = true;
    pendingStructuralPublish = true;
    pendingRevisionAffectedObjectIDs.unite(affecting);
}

void DocumentPool::notePoolValueMutatedByRecipe(const QSet<QString> &affecting)
{
    // No object came or went, so the object index stands and there is nothing to renumber.
    cachedRoots.reset();
    cachedNodeIndex.reset();
    ++poolTreeRevision;
    pendingRevisionPublish = true;
    pendingRevisionAffectedObjectIDs.unite(affecting);
}

void DocumentPool::flushPendingRecipeRevision()
{
    if (!pendingRevisionPublish)
        return;
    pendingRevisionPublish = false;
    const bool structural = std::exchange(pendingStructuralPublish, false);
    const QSet<QString> affected = std::exchange(pendingRevisionAffectedObjectIDs, {});
    // The views of the touched objects follow their own tickers; the document-wide one stays, so
    // views of untouched objects do not redraw.
    ++m_document.editRevision;
    for (const QString &id : affected)
        m_document.editTicker(id).advance();
    if (structural)
        structureRefresh();
}

// MARK: Pot parameters

void DocumentPool::setPotParameter(const QString &potID, const QString &key, const std::optional<TCValue> &value)
{
    const auto pot = std::dynamic_pointer_cast<Pot>(m_document.objectIndex().value(potID));
    if (!pot)
        return;
    // Reading the parameters gives the pot a set of its own: a pot that had none gets none back.
    const bool hadParameters = pot->dictionary().find(u"parameters") != nullptr;
    // A copy of its own: the stored container may later be edited in place.
    std::optional<TCValue> old;
    if (const TCValue *stored = pot->parameters().find(key))
        old = stored->deepCopy();
    // Through the pot, never into its dictionary in place: the cached saved forms up the tree must
    // learn of the change, or the next save would write the old parameters.
    pot->setParameterValue(TCKey(key), value ? value->deepCopy() : TCValue());
    TCUndoManager *undo = m_document.undoManager;
    if (undo == nullptr)
        return;
    const QPointer<TesselDocument> document(&m_document);
    undo->registerUndo(&m_document, [document, potID, key, old, hadParameters] {
        if (!document || !isOnMainThread())
            return;
        document->pool().setPotParameter(potID, key, old);
        if (hadParameters)
            return;
        if (const auto undone = std::dynamic_pointer_cast<Pot>(document->objectIndex().value(potID));
            undone && undone->parameters().isEmpty())
            undone->removeObjectForKey(TCKey(u"parameters"));
    });
}

// MARK: File viewer

void DocumentPool::openInTextEditor(const QString &objectID)
{
    const TesselObjectPtr object = m_document.objectIndex().value(objectID);
    if (!object || !PoolFileViewer::fileTypes().contains(object->getType()))
        return;
    const TCValue path = object->valueForKey(u"filePath");
    const TCValue name = object->valueForKey(u"name");
    PoolFileViewer::open(path.isText() ? path.text() : QString(), name.isText() ? name.text() : QString(),
        object->getType(), m_document);
}
