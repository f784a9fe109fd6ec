#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// A copy of an envelope raised to a power, optionally brought to a target peak level.
class EnvPow : public Function
{
    TESSEL_FUNCTION(EnvPow)

    std::vector<TesselInputDescriptor> inputDescriptors() const override;
    QString outputType() const override;
    std::vector<TesselParameter> parameterSchema() const override;
    void perform() override;
};
