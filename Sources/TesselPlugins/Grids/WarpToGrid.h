#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Re-expresses event times in steps of a grid.
class WarpToGrid : public Function
{
    TESSEL_FUNCTION(WarpToGrid)

    std::vector<TesselInputDescriptor> inputDescriptors() const override;
    void perform() override;
};
