#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Copies one key of each child into another.
class CopyValues : public Function
{
    TESSEL_FUNCTION(CopyValues)

    std::vector<TesselParameter> parameterSchema() const override;
    void perform() override;
};
