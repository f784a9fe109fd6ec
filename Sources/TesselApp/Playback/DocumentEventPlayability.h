#pragma once

#include "TesselApp/Playback/EventPlayability.h"

class TesselDocument;

/// Playback's answer to the canvas: the active layer's leaves, their values and what they lack
/// for their strip's player kind.
class DocumentEventPlayability : public EventPlayability
{
public:
    explicit DocumentEventPlayability(TesselDocument &document)
        : m_document(document)
    { }

    std::optional<LayerContents> playableLayerContents() override;
    TesselObjectList leaves(const TesselObjectPtr &object) override;
    TCDictionary playableValues(const TesselObject &event, const QString &kind, const Strip &strip) override;
    QStringList missingEventRequirements(const QString &kind, const PlayableEvent &event) override;

private:
    TesselDocument &m_document;
};
