/*
 * Hands both the parameter list and the run to the shared notation export code, with MusicXML as
 * flavour.
 */
#include "TesselPlugins/Interchange/ExportMusicXML.h"

#include "TesselPlugins/Interchange/TesselNotationExport.h"

std::vector<TesselParameter> ExportMusicXML::parameterSchema() const
{
    return TesselNotationExportSchema(TesselNotationFlavour::MusicXML);
}

void ExportMusicXML::perform()
{
    TesselPerformNotationExport(*this, TesselNotationFlavour::MusicXML);
}
