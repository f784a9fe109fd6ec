#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// The children of "a" that have an equivalent in "b".
class Sets_Intersection : public Function
{
    TESSEL_FUNCTION(Sets_Intersection)

    std::vector<TesselInputDescriptor> inputDescriptors() const override;
    std::vector<TesselParameter> parameterSchema() const override;
    QString resultSuffix() const override;
    void perform() override;
};
