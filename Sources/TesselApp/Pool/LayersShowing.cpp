/*
 * Lists, in strip order, the layers whose object is among the given ids, skipping layers that show
 * no object.
 */
#include "TesselApp/Pool/LayersShowing.h"

#include "TesselApp/Strips/Strip.h"

QList<ClearedLayer> layersShowing(const Strip &strip, const QSet<QString> &ids)
{
    QList<ClearedLayer> layers;
    for (const StripLayer &layer : strip.layers)
        if (layer.objectID && ids.contains(*layer.objectID))
            layers.append({strip.id, layer.id, *layer.objectID, layer.name});
    return layers;
}
