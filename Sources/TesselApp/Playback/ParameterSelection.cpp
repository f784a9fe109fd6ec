/*
 * Lists the parameters that events of the active layer can be selected by, and selects the events
 * that meet given conditions. Both start from the object shown by the active layer and work on its
 * leaves.
 */
#include "TesselApp/Playback/DocumentPlayback.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Links/InspectorKeyTables.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <algorithm>

namespace {

/// The object the active layer shows (its first layer when the active one is not found).
TesselObjectPtr activeLayerObject(TesselDocument &document)
{
    const Strip *strip = document.strips().activeStrip();
    const StripLayer *layer = strip ? DocumentPlayback::activeOrFirstLayer(*strip) : nullptr;
    if (!layer)
        return nullptr;
    return layer->objectID ? document.objectIndex().value(*layer->objectID) : nullptr;
}

} // namespace

// Falls back to the first layer when no active ID is set or none matches; null only for a strip
// without layers. The pointer refers into the strip passed in, so it must not outlive it.
const StripLayer *DocumentPlayback::activeOrFirstLayer(const Strip &strip)
{
    if (strip.layers.isEmpty())
        return nullptr;
    for (const StripLayer &layer : strip.layers)
        if (strip.activeLayerID && layer.id == *strip.activeLayerID)
            return &layer;
    return &strip.layers.front();
}

QStringList DocumentPlayback::selectableParameterKeysInActiveLayer()
{
    const TesselObjectPtr object = activeLayerObject(m_document);
    if (!object)
        return {};
    QSet<QString> keys;
    for (const TesselObjectPtr &leaf : leaves(object))
        for (const TCDictionaryEntry &entry : leaf->dictionary())
            if (entry.value.isNumber() || entry.value.isBoolean())
                keys.insert(entry.key.string());
    keys.subtract(InspectorKeyTables::inspectorHidden());
    QStringList sorted(keys.begin(), keys.end());
    // A QSet has no defined order, so sorting keeps the list stable between calls.
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// No conditions or no object gives no result and leaves the selection alone; conditions that no
// leaf passes give 0 and hand over an empty selection.
std::optional<qint64> DocumentPlayback::selectEventsInActiveLayer(const QList<SelectionCondition> &conditions)
{
    const TesselObjectPtr object = conditions.isEmpty() ? nullptr : activeLayerObject(m_document);
    if (!object)
        return std::nullopt;
    QSet<QString> selected;
    for (const TesselObjectPtr &leaf : leaves(object))
        if (ObjectTreeQueries::passes(*leaf, conditions))
            selected.insert(leaf->uuid());
    m_document.strips().setSelection(selected);
    return selected.size();
}
