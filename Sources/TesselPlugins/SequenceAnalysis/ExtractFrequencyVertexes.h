#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// The turning points of a melodic line: the first event and every event after which the line
/// changes direction. The last event is never a turning point.
class ExtractFrequencyVertexes : public Function
{
    TESSEL_FUNCTION(ExtractFrequencyVertexes)

    void perform() override;

    /// Whether every child (in time order) has a frequency and none ends more than 1 ms after the
    /// next one starts; false for an empty sequence.
    static bool inputIsUsable(const TesselObject &sequence);
};

/// The direction from an event to the next: its "glissDir" when it has one, else the sign of the
/// frequency step (-1, 0 or 1).
int TOContourDirection(const TesselObject &event, const TesselObject &next);
