#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// The children of each input without an equivalent in the other.
class Sets_SymDiff : public Function
{
    TESSEL_FUNCTION(Sets_SymDiff)

    std::vector<TesselInputDescriptor> inputDescriptors() const override;
    std::vector<TesselParameter> parameterSchema() const override;
    QString resultSuffix() const override;
    void perform() override;
};
