#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Cuts a sequence into groups at the times of a grid.
class SplitWithSeq : public Function
{
    TESSEL_FUNCTION(SplitWithSeq)

    std::vector<TesselInputDescriptor> inputDescriptors() const override;
    void perform() override;
};
