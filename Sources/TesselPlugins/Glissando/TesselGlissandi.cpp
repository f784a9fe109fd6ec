/*
 * Answers which of an event's two frequencies comes first in time, and whether a sequence is free
 * of overlaps. Rising events run from frequency to frequencyB, all others the opposite way: with
 * 200 and 400 stored, a rising one ends at 400, a falling one at 200.
 */
#include "TesselPlugins/Glissando/TesselGlissandi.h"

#include <TesselCore/ObjectModel/TOValueReading.h>

bool TOSequenceIsLegato(const TesselObjectPtr &sequence)
{
    sequence->sortChronologically();
    const TesselObjectList &children = sequence->subObjects();
    // Written as i + 1 < size because size - 1 would wrap around on an empty list. Gaps pass; only
    // overlap fails.
    for (std::size_t i = 0; i + 1 < children.size(); ++i)
        if (children[i]->end() > TOReadReal(children[i + 1]->valueForKey(u"start")) + 0.001)
            return false;
    return true;
}

namespace {

/// The glide's second frequency; an event without one holds its own frequency throughout.
double secondFrequency(const TesselObject &event)
{
    const TCValue second = event.valueForKey(u"frequencyB");
    return TOReadReal(second.isNull() ? event.valueForKey(u"frequency") : second);
}

} // namespace

double TesselGlissandoStartFrequency(const TesselObject &event)
{
    const bool rising = TOReadInteger(event.valueForKey(u"glissDir")) >= 1;
    return rising ? TOReadReal(event.valueForKey(u"frequency")) : secondFrequency(event);
}

double TesselGlissandoEndFrequency(const TesselObject &event)
{
    const bool rising = TOReadInteger(event.valueForKey(u"glissDir")) >= 1;
    return rising ? secondFrequency(event) : TOReadReal(event.valueForKey(u"frequency"));
}
