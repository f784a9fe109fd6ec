/*
 * Spaces start times evenly, using "start" as both the key to spread and the sort key.
 */
#include "TesselPlugins/Distributions/EqlDstrbtn_Start.h"

#include "TesselPlugins/Distributions/TesselDistributing.h"

void EqlDstrbtn_Start::perform()
{
    TOLinearDistribute(*this, QStringLiteral("start"), QStringLiteral("start"));
}
