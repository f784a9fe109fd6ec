#pragma once

#include "TesselPlugins/Automation/TesselAutomationFrames.h"

/// A pitch contour reduced to a few pitch automation points with fitted curve shapes.
class PiCo2Auto : public TesselFramesToAutomation
{
    TESSEL_FUNCTION(PiCo2Auto)

    std::vector<TesselInputDescriptor> inputDescriptors() const override;
    void perform() override;
};
