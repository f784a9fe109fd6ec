#include "TesselPlugins/Glissando/TesselGlissandi.h"

#include <TesselCore/ObjectModel/TOValueReading.h>

bool TOSequenceIsLegato(const TesselObjectPtr &sequence)
{
    sequence->sortChronologically();
    const TesselObjectList &children = sequence->subObjects();
    for (std::size_t i = 0; i + 1 < children.size(); ++i)
        if (children[i]->end() > TOReadReal(children[i + 1]->valueForKey(u"start")) + 0.001)
            return false;
    return true;
}

double TesselGlissandoStartFrequency(const TesselObject &event)
{
    const bool rising = TOReadInteger(event.valueForKey(u"glissDir")) >= 1;
    return TOReadReal(event.valueForKey(rising ? u"frequency" : u"frequencyB"));
}

double TesselGlissandoEndFrequency(const TesselObject &event)
{
    const bool rising = TOReadInteger(event.valueForKey(u"glissDir")) >= 1;
    return TOReadReal(event.valueForKey(rising ? u"frequencyB" : u"frequency"));
}
