#include "TesselApp/Notation/LilyPondPreviewEngine.h"

#include "TesselApp/Preferences/TesselPreferences.h"

TCDictionary LilyPondPreviewEngine::notationExportDefaults(const TesselPreferences &preferences)
{
    const TesselPreferences &p = preferences;
    return TCDictionary{
        {QStringLiteral("tempo"), TCValue(p.defaultLilyPondTempo())},
        {QStringLiteral("beatsPerMeasure"), TCValue(p.defaultLilyPondBeatsPerMeasure())},
        {QStringLiteral("beatUnit"), TCValue(p.defaultLilyPondBeatUnit())},
        {QStringLiteral("maxDivider"), TCValue(p.defaultLilyPondMaxDivider())},
        {QStringLiteral("clefRepeatBars"), TCValue(p.defaultLilyPondClefRepeatBars())},
        {QStringLiteral("staves"), TCValue(p.defaultLilyPondStaves())},
        {QStringLiteral("dynamicsThresholds"), TCValue(p.defaultLilyPondDynamicsThresholds())},
        {QStringLiteral("dynamicsFallback"), TCValue(p.defaultLilyPondDynamicsFallback())},
        {QStringLiteral("useExistingDynamics"), TCValue(p.defaultLilyPondUseExistingDynamics())},
        {QStringLiteral("shortEventHandling"), TCValue(p.defaultLilyPondShortEventHandling())},
        {QStringLiteral("useQuarterTones"), TCValue(p.defaultLilyPondUseQuarterTones())},
        {QStringLiteral("showCentDeviation"), TCValue(p.defaultLilyPondShowCentDeviation())},
        {QStringLiteral("showGlissando"), TCValue(p.defaultLilyPondShowGlissando())},
        {QStringLiteral("showDynamics"), TCValue(p.defaultLilyPondShowDynamics())},
        {QStringLiteral("showTuningReference"), TCValue(p.defaultLilyPondShowTuningReference())},
        {QStringLiteral("annotationKey"), TCValue(p.defaultLilyPondAnnotationKey())},
    };
}
