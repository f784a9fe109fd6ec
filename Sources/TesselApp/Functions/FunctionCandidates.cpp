/*
 * Walks the document's objects in model order to build two lists: the objects of a given type as
 * id and label, and the objects whose ids are selected in the pool.
 */
#include "TesselApp/Functions/FunctionRuns.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Pool/DocumentPool.h"

QList<FunctionRuns::Candidate> FunctionRuns::candidateObjects(const QString &type) const
{
    QList<Candidate> candidates;
    for (const TesselObjectPtr &object : m_document.model().objects()) {
        if (!object->isOfType(type))
            continue;
        const TCValue name = object->valueForKey(u"name");
        candidates.append({object->uuid(), name.isText() ? name.text() : QStringLiteral("untitled")});
    }
    return candidates;
}

std::vector<TesselObjectPtr> FunctionRuns::poolSelectionObjects() const
{
    const QSet<QString> &selected = m_document.pool().selectedTreeNodeIDs();
    std::vector<TesselObjectPtr> objects;
    if (selected.isEmpty())
        return objects;
    // Going through the model instead of the selection gives a stable order, which a QSet lacks,
    // and passes over selected ids that name no object.
    for (const TesselObjectPtr &object : m_document.model().objects()) {
        if (selected.contains(object->uuid()))
            objects.push_back(object);
    }
    return objects;
}
