#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// All children of "a", then each child of "b" not yet in the result.
class Sets_UnionNoDoubles : public Function
{
    TESSEL_FUNCTION(Sets_UnionNoDoubles)

    std::vector<TesselInputDescriptor> inputDescriptors() const override;
    std::vector<TesselParameter> parameterSchema() const override;
    QString resultSuffix() const override;
    void perform() override;
};
