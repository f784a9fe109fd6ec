#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Writes one value into one key of the children, or of the whole tree.
class SetParameter : public Function
{
    TESSEL_FUNCTION(SetParameter)

    std::vector<TesselParameter> parameterSchema() const override;
    void perform() override;
};
