/*
 * Declares a function that generates its events from parameters alone, which is why it overrides
 * both input queries.
 */
#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Frequencies a fixed number of cents apart.
class CreatePitchGrid : public Function
{
    TESSEL_FUNCTION(CreatePitchGrid)

    std::vector<TesselParameter> parameterSchema() const override;
    bool needsInput() const override;
    std::vector<TesselInputDescriptor> inputDescriptors() const override;
    void perform() override;
};
