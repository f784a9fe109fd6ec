/*
 * Spaces frequencies by equal differences, not equal ratios, keeping their order from low to high.
 */
#include "TesselPlugins/Distributions/EqlDstrbtn_Freq.h"

#include "TesselPlugins/Distributions/TesselDistributing.h"

void EqlDstrbtn_Freq::perform()
{
    TOLinearDistribute(*this, QStringLiteral("frequency"), QStringLiteral("frequency"));
}
