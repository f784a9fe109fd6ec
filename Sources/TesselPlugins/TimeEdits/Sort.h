#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Reorders the children by a key onto the existing start times.
class Sort : public Function
{
    TESSEL_FUNCTION(Sort)

    std::vector<TesselParameter> parameterSchema() const override;
    void perform() override;
};
