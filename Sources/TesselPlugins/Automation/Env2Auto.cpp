/*
 * Hands the source to the shared frame reduction, passing each frame through TesselDecibelsOrFloor
 * and storing the points under "volume".
 */
#include "TesselPlugins/Automation/Env2Auto.h"

#include "TesselPlugins/Envelopes/TesselEnvelopeValues.h"

std::vector<TesselInputDescriptor> Env2Auto::inputDescriptors() const
{
    return {TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("source"), QStringLiteral("Envelope"))};
}

void Env2Auto::perform()
{
    performWith(QStringLiteral("Envelope"), QStringLiteral("volume"), &TesselDecibelsOrFloor);
}
