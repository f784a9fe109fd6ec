#pragma once

// The engraving service over the notation module: events and settings are copied field by field
// to TesselLilyPondExporter and TesselMusicXMLExporter.

#include "TesselPlugins/Interchange/TesselNotationExporting.h"

class TesselNotationEngraver : public TesselNotationExporting
{
public:
    TesselNotationExportResult exportLilyPond(
        const std::vector<TesselNotationExportEvent> &events, const TesselNotationExportSettings &settings) override;
    TesselNotationExportResult exportMusicXML(
        const std::vector<TesselNotationExportEvent> &events, const TesselNotationExportSettings &settings) override;
    bool engraves() const override { return true; }
};
