/*
 * Answers the canvas's questions about the active strip by forwarding them to the document's
 * playback, so both work from the same leaves and values.
 */
#include "TesselApp/Playback/DocumentEventPlayability.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Strips/DocumentStrips.h"

// None unless the active strip has a player kind and its layer names an object that the index
// still finds.
std::optional<EventPlayability::LayerContents> DocumentEventPlayability::playableLayerContents()
{
    const Strip *strip = m_document.strips().activeStrip();
    if (!strip || !strip->playerKind)
        return std::nullopt;
    const StripLayer *layer = DocumentPlayback::activeOrFirstLayer(*strip);
    if (!layer || !layer->objectID)
        return std::nullopt;
    const TesselObjectPtr object = m_document.objectIndex().value(*layer->objectID);
    // Analysis and curve objects of these three types are never offered as playable, even on a
    // strip with a player.
    if (!object || object->isOfType(u"FFT") || object->isOfType(u"Envelope") || object->isOfType(u"PitchContour"))
        return std::nullopt;
    return LayerContents{*strip, *strip->playerKind, object};
}

TesselObjectList DocumentEventPlayability::leaves(const TesselObjectPtr &object)
{
    return m_document.playback().leaves(object);
}

TCDictionary DocumentEventPlayability::playableValues(
    const TesselObject &event, const QString &kind, const Strip &strip)
{
    return m_document.playback().playableValues(event, kind, strip);
}

QStringList DocumentEventPlayability::missingEventRequirements(const QString &kind, const PlayableEvent &event)
{
    return DocumentPlayback::missingEventRequirements(kind, event);
}
