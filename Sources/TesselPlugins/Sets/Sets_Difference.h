#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// The children of "minuend" without an equivalent in "subtrahend".
class Sets_Difference : public Function
{
    TESSEL_FUNCTION(Sets_Difference)

    std::vector<TesselInputDescriptor> inputDescriptors() const override;
    std::vector<TesselParameter> parameterSchema() const override;
    QString resultSuffix() const override;
    void perform() override;
};
