#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Each child starts where the previous one ends and keeps its end.
class ReverseLegato : public Function
{
    TESSEL_FUNCTION(ReverseLegato)

    QString resultSuffix() const override;
    void perform() override;
};
