#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Engraves the leaf events of a sequence as LilyPond notation and writes it to a file.
class ExportLilyPond : public Function
{
    TESSEL_FUNCTION(ExportLilyPond)

    std::vector<TesselParameter> parameterSchema() const override;
    void perform() override;
};
