#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// An automation curve's points as a plain sequence.
class Auto2Seq : public Function
{
    TESSEL_FUNCTION(Auto2Seq)

    std::vector<TesselInputDescriptor> inputDescriptors() const override;
    void perform() override;
};
