#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Gives each distinct value of a key its own colour.
class ColourByKey : public Function
{
    TESSEL_FUNCTION(ColourByKey)

    std::vector<TesselParameter> parameterSchema() const override;
    void perform() override;
};
