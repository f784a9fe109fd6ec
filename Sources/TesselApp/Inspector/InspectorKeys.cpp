/*
 * Settles which single object the inspector is about, and forwards key-set and root lookups to the
 * key tables and the document.
 */
#include "TesselApp/Inspector/DocumentInspector.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Links/InspectorKeyTables.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"

const QSet<QString> &DocumentInspector::inspectorReadOnly()
{
    return InspectorKeyTables::inspectorReadOnly();
}

const QSet<QString> &DocumentInspector::neverLinkableKeys()
{
    return InspectorKeyTables::neverLinkableKeys();
}

const TesselObject &DocumentInspector::topLevelRoot(const TesselObject &object)
{
    return TesselDocument::topLevelRoot(object);
}

std::optional<QString> DocumentInspector::inspectedID() const
{
    const QSet<QString> &selection = m_document.strips().selection();
    // Strip selection takes precedence. Two or more selected strips give no ID at all instead of
    // falling through; only an empty selection lets the tree node, and after it the active layer,
    // decide.
    if (selection.size() == 1)
        return *selection.begin();
    if (!selection.isEmpty())
        return std::nullopt;
    if (std::optional<QString> node = m_document.selectedTreeNodeID())
        return node;
    if (const StripLayer *layer = m_document.strips().activeLayer())
        return layer->objectID;
    return std::nullopt;
}
