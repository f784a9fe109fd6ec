/*
 * Aligns "volume" through TOAlignChildrenOnKey; if the first child has none, the others lose
 * theirs.
 */
#include "TesselPlugins/Distributions/AlignOnVolume.h"

#include "TesselPlugins/Distributions/TesselDistributing.h"

void AlignOnVolume::perform()
{
    TOAlignChildrenOnKey(*this, QStringLiteral("volume"));
}
