/*
 * Finds the highest volume in one pass and subtracts it in a second, so the differences between
 * children stay the same.
 */
#include "TesselPlugins/Distributions/Normalise.h"

#include <TesselCore/ObjectModel/TOValueReading.h>

#include <algorithm>
#include <cmath>

void Normalise::perform()
{
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    if (!source || source->subObjects().empty())
        return;
    double loudest = -INFINITY;
    for (const TesselObjectPtr &child : source->subObjects())
        loudest = std::max(loudest, TOReadReal(child->valueForKey(u"volume")));
    // Volumes of -12, -6 and -20 become -6, 0 and -14. A missing volume reads as 0, so it counts
    // here too.
    for (const TesselObjectPtr &child : TesselObjectList(source->subObjects()))
        child->setValueForKey(TOReadReal(child->valueForKey(u"volume")) - loudest, TCKey("volume"));
    setOutputToInputForPurpose(QStringLiteral("source"));
}
