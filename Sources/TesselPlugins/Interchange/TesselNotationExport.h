#pragma once

// What ExportLilyPond and ExportMusicXML share: the events from the leaves, the metre checks and the
// hand-over to the exporter, written once for both twins.

#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselPluginAPI/Functions/Function.h>

/// Appends every object without children at or below the object, depth first in child order.
void TOCollectLeaves(const TesselObjectPtr &object, TesselObjectList &list);
/// Text as is, numbers in their text form, other values their description; null gives "".
QString TOAnnotationStringValue(const TCValue &value);

enum class TesselNotationFlavour { LilyPond, MusicXML };

/// The parameters of a twin, in schema order.
std::vector<TesselParameter> TesselNotationExportSchema(TesselNotationFlavour flavour);
void TesselPerformNotationExport(Function &function, TesselNotationFlavour flavour);
