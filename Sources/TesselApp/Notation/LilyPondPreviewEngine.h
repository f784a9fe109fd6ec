#pragma once

#include <TesselCore/TCValue.h>

class TesselPreferences;

/// The notation preview of a document window. For now: the notation settings as export parameters.
class LilyPondPreviewEngine
{
public:
    /// The sixteen export parameters the notation settings give, read afresh on every call.
    static TCDictionary notationExportDefaults(const TesselPreferences &preferences);
};
