/*
 * Hands the source contour to the shared frame reduction, which stores the points under "pitchF"
 * with their values unchanged.
 */
#include "TesselPlugins/Automation/PiCo2Auto.h"

std::vector<TesselInputDescriptor> PiCo2Auto::inputDescriptors() const
{
    return {TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("source"), QStringLiteral("PitchContour"))};
}

void PiCo2Auto::perform()
{
    // Unvoiced frames stay pitch 0.
    performWith(QStringLiteral("PitchContour"), QStringLiteral("pitchF"), [](double value) { return value; });
}
