#include "TesselApp/Functions/FunctionRuns.h"

#include "TesselApp/Document/TesselDocument.h"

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
