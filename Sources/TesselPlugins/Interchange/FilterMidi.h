#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Copies the direct children of a sequence whose MIDI message kind is wanted.
class FilterMidi : public Function
{
    TESSEL_FUNCTION(FilterMidi)

    std::vector<TesselParameter> parameterSchema() const override;
    void perform() override;
};
