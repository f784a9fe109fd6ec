#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Maps one key linearly and clamped into another.
class MapValues : public Function
{
    TESSEL_FUNCTION(MapValues)

    std::vector<TesselParameter> parameterSchema() const override;
    QString resultSuffix() const override;
    void perform() override;
};
