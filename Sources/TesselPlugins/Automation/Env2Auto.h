#pragma once

#include "TesselPlugins/Automation/TesselAutomationFrames.h"

/// An envelope reduced to a few volume automation points with fitted curve shapes.
class Env2Auto : public TesselFramesToAutomation
{
    TESSEL_FUNCTION(Env2Auto)

    std::vector<TesselInputDescriptor> inputDescriptors() const override;
    void perform() override;
};
