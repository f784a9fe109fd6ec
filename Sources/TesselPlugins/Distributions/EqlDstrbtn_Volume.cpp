/*
 * Spaces volumes evenly by rank, then puts the children back in time order.
 */
#include "TesselPlugins/Distributions/EqlDstrbtn_Volume.h"

#include "TesselPlugins/Distributions/TesselDistributing.h"

void EqlDstrbtn_Volume::perform()
{
    TOLinearDistribute(*this, QStringLiteral("volume"), QStringLiteral("volume"));
}
