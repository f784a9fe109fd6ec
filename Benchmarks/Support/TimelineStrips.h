#pragma once

// Documents of timeline strips for the pane's benchmarks and tests: strips of "Volume" layers, each
// layer showing a sequence of its own, and a clock that only moves when told to.

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselApp/Timeline/TimelinePlaybackTarget.h"

#include <TesselCore/ObjectModel/TesselObject.h>

#include <functional>

/// A clock the caller moves by hand.
class StillTimelineClock : public TimelinePlaybackTarget
{
public:
    bool isPlaying() const override { return playing; }
    void startPlayback(double) override { playing = true; }
    void stopPlayback() override { playing = false; }
    double playbackStartTime() const override { return 0; }
    double currentTime() const override { return time; }
    double interpolatedCurrentTime() const override { return time; }
    void setVideoPreviewTime(double) override { }
    bool tapEventDuringPlayback(double, double) override { return false; }
    bool playing = false;
    double time = 0;
};

/// Where one event of a layer lies.
struct TimelineEventPlace
{
    double start = 0;
    double duration = 0;
    double volume = 0;
};

struct TimelineStripsShape
{
    int strips = 1;
    int layersPerStrip = 1;
    int eventsPerLayer = 0;
    double stripHeight = 264;
    double sequenceSeconds = 36;
    bool showGrid = false;
    std::function<TimelineEventPlace(int strip, int layer, int event)> place;
};

/// Strips "S<s>" named "Strip <s>", their layers "Q<s>-<l>L" showing the sequences "Q<s>-<l>"; the
/// first strip and each strip's first layer active.
inline void fillTimelineStrips(TesselDocument &document, const TimelineStripsShape &shape)
{
    QList<Strip> strips;
    for (int s = 0; s < shape.strips; ++s) {
        Strip strip;
        strip.id = QStringLiteral("S%1").arg(s);
        strip.name = QStringLiteral("Strip %1").arg(s);
        strip.height = shape.stripHeight;
        strip.showGrid = shape.showGrid;
        for (int l = 0; l < shape.layersPerStrip; ++l) {
            TesselObjectPtr sequence = TesselObject::make<TesselObject>();
            const QString id = QStringLiteral("Q%1-%2").arg(s).arg(l);
            sequence->adoptIdentity(id);
            sequence->setValueForKey(TCValue(0.0), TCKey("start"));
            sequence->setValueForKey(TCValue(shape.sequenceSeconds), TCKey("duration"));
            for (int e = 0; e < shape.eventsPerLayer; ++e) {
                const TimelineEventPlace place = shape.place(s, l, e);
                TesselObjectPtr event = TesselObject::make<TesselObject>();
                event->setValueForKey(TCValue(place.start), TCKey("start"));
                event->setValueForKey(TCValue(place.duration), TCKey("duration"));
                event->setValueForKey(TCValue(place.volume), TCKey("volume"));
                sequence->addSubObject(event, false);
            }
            document.model().objects().push_back(sequence);
            StripLayer layer;
            layer.id = id + QStringLiteral("L");
            layer.name = QStringLiteral("Layer %1").arg(l);
            layer.containerType = QStringLiteral("Volume");
            layer.objectID = id;
            strip.layers << layer;
        }
        strip.activeLayerID = strip.layers.first().id;
        strips << strip;
    }
    document.resetObjectIndex();
    document.strips().setStrips(strips);
    document.strips().setActiveStripID(strips.first().id);
}
