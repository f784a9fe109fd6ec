#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// One event per onset of an envelope, with a fixed duration or one that lasts until the level falls.
class Env2Seq : public Function
{
    TESSEL_FUNCTION(Env2Seq)

    std::vector<TesselInputDescriptor> inputDescriptors() const override;
    std::vector<TesselParameter> parameterSchema() const override;
    void perform() override;
};
