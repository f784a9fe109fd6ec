#pragma once

#include "TesselApp/Strips/Strip.h"

#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCDictionary.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

class PlayableEvent;

/// What the unplayable selection asks of playback: the players' view of the active layer and
/// of its events. The application has none until playback control can answer.
class EventPlayability
{
public:
    struct LayerContents
    {
        Strip strip;
        QString playerKind;
        TesselObjectPtr sequence;
    };

    virtual ~EventPlayability() = default;

    /// The active strip, its player kind and the sequence its active layer shows; none when any
    /// of them is missing.
    virtual std::optional<LayerContents> playableLayerContents() = 0;
    /// The leaf events beneath the object, in order.
    virtual TesselObjectList leaves(const TesselObjectPtr &object) = 0;
    virtual TCDictionary playableValues(const TesselObject &event, const QString &kind, const Strip &strip) = 0;
    /// What the event lacks for that player kind; empty when it can be played.
    virtual QStringList missingEventRequirements(const QString &kind, const PlayableEvent &event) = 0;
};
