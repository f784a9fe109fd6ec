#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Writes dynamic markings derived from the children's volumes.
class MapDynamicExpr : public Function
{
    TESSEL_FUNCTION(MapDynamicExpr)

    std::vector<TesselParameter> parameterSchema() const override;
    void perform() override;
};
