#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// All children of "a", then all of "b", compared with nothing.
class Sets_Union : public Function
{
    TESSEL_FUNCTION(Sets_Union)

    std::vector<TesselInputDescriptor> inputDescriptors() const override;
    std::vector<TesselParameter> parameterSchema() const override;
    QString resultSuffix() const override;
    void perform() override;
};
