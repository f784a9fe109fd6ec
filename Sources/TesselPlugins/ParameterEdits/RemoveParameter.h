#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Removes one key from the whole tree.
class RemoveParameter : public Function
{
    TESSEL_FUNCTION(RemoveParameter)

    std::vector<TesselParameter> parameterSchema() const override;
    void perform() override;
};
