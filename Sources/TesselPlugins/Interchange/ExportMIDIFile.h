#pragma once

#include <TesselMIDIIO/TesselMIDIEncode.h>
#include <TesselPluginAPI/Functions/Function.h>

/// Writes a sequence as a Standard MIDI File: a track per sub-sequence, notes from pitched leaves,
/// control events from leaves marked with a MIDI message.
class ExportMIDIFile : public Function
{
    TESSEL_FUNCTION(ExportMIDIFile)

    std::vector<TesselParameter> parameterSchema() const override;
    void perform() override;
};

/// The track for the object and every leaf below it.
TesselMIDIEncodedTrack TXMFEncodedTrack(const TesselObjectPtr &object, const QString &fallbackName);
/// Appends, depth first in child order, every object at or below `object` that has no children.
void TXMFCollectLeaves(const TesselObjectPtr &object, TesselObjectList &list);
/// Fills notes and controls from the leaves, timed from the reference's absolute start.
void TXMFFillTrack(TesselMIDIEncodedTrack &track, const TesselObjectList &leaves, const TesselObject &reference);
