/*
 * Delegates both the parameter schema and the export itself to shared notation code, choosing the
 * LilyPond flavour in each call.
 */
#include "TesselPlugins/Interchange/ExportLilyPond.h"

#include "TesselPlugins/Interchange/TesselNotationExport.h"

std::vector<TesselParameter> ExportLilyPond::parameterSchema() const
{
    return TesselNotationExportSchema(TesselNotationFlavour::LilyPond);
}

void ExportLilyPond::perform()
{
    TesselPerformNotationExport(*this, TesselNotationFlavour::LilyPond);
}
