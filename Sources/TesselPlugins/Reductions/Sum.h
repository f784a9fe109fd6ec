#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Replaces overlapping events by one event per span between event boundaries, carrying the
/// summed loudness of what sounds there.
class Sum : public Function
{
    TESSEL_FUNCTION(Sum)

    bool worksOnSelection() const override;
    void perform() override;
};
