/*
 * Aligns "frequency" through TOAlignChildrenOnKey, which also leaves the children sorted by time.
 */
#include "TesselPlugins/Distributions/AlignOnFreq.h"

#include "TesselPlugins/Distributions/TesselDistributing.h"

void AlignOnFreq::perform()
{
    TOAlignChildrenOnKey(*this, QStringLiteral("frequency"));
}
