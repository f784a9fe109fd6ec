#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Engraves the leaf events of a sequence as MusicXML notation and writes it to a file.
class ExportMusicXML : public Function
{
    TESSEL_FUNCTION(ExportMusicXML)

    std::vector<TesselParameter> parameterSchema() const override;
    void perform() override;
};
