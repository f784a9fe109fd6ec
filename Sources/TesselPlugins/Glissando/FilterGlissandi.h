#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Copies the children whose glissando direction is wanted.
class FilterGlissandi : public Function
{
    TESSEL_FUNCTION(FilterGlissandi)

    std::vector<TesselParameter> parameterSchema() const override;
    void perform() override;
};
