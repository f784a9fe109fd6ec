#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// A sequence's events, flattened, as the points of an automation curve.
class Seq2Auto : public Function
{
    TESSEL_FUNCTION(Seq2Auto)

    QString outputType() const override;
    bool worksOnSelection() const override;
    void perform() override;
};
