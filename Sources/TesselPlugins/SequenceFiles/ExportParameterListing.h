#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Writes the children's values of one parameter as text, one line each.
class ExportParameterListing : public Function
{
    TESSEL_FUNCTION(ExportParameterListing)

    std::vector<TesselParameter> parameterSchema() const override;
    void perform() override;
};
