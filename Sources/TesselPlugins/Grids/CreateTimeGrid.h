#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// A time grid of superposed even divisions.
class CreateTimeGrid : public Function
{
    TESSEL_FUNCTION(CreateTimeGrid)

    std::vector<TesselParameter> parameterSchema() const override;
    bool needsInput() const override;
    std::vector<TesselInputDescriptor> inputDescriptors() const override;
    void perform() override;
};
