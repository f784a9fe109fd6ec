#include "TesselApp/Inspector/DocumentInspector.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Links/ParameterRepertoire.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"

DocumentInspector::DocumentInspector(TesselDocument &document)
    : parameterRepertoire(std::make_shared<ParameterRepertoire>())
    , m_document(document)
{ }

DocumentInspector::~DocumentInspector() = default;

void DocumentInspector::setSelection(const QSet<QString> &ids)
{
    m_document.strips().setSelection(ids);
    if (!ids.isEmpty())
        m_document.pool().setSelectedTreeNodeIDs({});
}
