/*
 * Copies events and settings into the notation library's own types, runs the LilyPond or MusicXML
 * exporter on them, and packs the outcome into one result type. Both exports follow the same path
 * and differ only in the exporter they call. Nothing is kept between calls.
 */
#include "TesselPlugins/Interchange/TesselNotationEngraver.h"

#include <TesselNotation/TesselNotationExport.h>

namespace {

// The arguments are passed by position, so their order has to match the constructor of
// TesselNotationEvent. Order and number of events stay as given.
std::vector<TesselNotationEvent> notationEvents(const std::vector<TesselNotationExportEvent> &events)
{
    std::vector<TesselNotationEvent> copied;
    copied.reserve(events.size());
    for (const TesselNotationExportEvent &event : events)
        copied.emplace_back(event.onsetSeconds, event.durationSeconds, event.frequencyHz, event.volumeDB, event.text,
            event.dynamicOverride, event.glissandoTargetFrequencyHz);
    return copied;
}

// Copies field by field. A setting added to both types needs a line here too, or the exporter sees
// its default instead of the chosen value.
NotationExportSettings notationSettings(const TesselNotationExportSettings &settings)
{
    NotationExportSettings copied;
    copied.tempoBPM = settings.tempoBPM;
    copied.beatsPerMeasure = settings.beatsPerMeasure;
    copied.beatUnit = settings.beatUnit;
    copied.maxDivider = settings.maxDivider;
    copied.dynamicsThresholds = settings.dynamicsThresholds;
    copied.dynamicsFallback = settings.dynamicsFallback;
    copied.title = settings.title;
    copied.useQuarterTones = settings.useQuarterTones;
    copied.showCentDeviation = settings.showCentDeviation;
    copied.isPercussion = settings.isPercussion;
    copied.referenceHz = settings.referenceHz;
    copied.shortEventHandling = settings.shortEventHandling;
    copied.showGlissando = settings.showGlissando;
    copied.showDynamics = settings.showDynamics;
    copied.clefRepeatAfterHiddenBars = settings.clefRepeatAfterHiddenBars;
    copied.staffLayout = settings.staffLayout;
    copied.showTuningReference = settings.showTuningReference;
    return copied;
}

} // namespace

TesselNotationExportResult TesselNotationEngraver::exportLilyPond(
    const std::vector<TesselNotationExportEvent> &events, const TesselNotationExportSettings &settings)
{
    TesselError error;
    std::optional<QString> text
        = TesselLilyPondExporter::exportWithEvents(notationEvents(events), notationSettings(settings), &error);
    // A failure carries no text, only the exporter's message; a success carries the text and an
    // empty message.
    if (!text)
        return {std::nullopt, error.message()};
    return {std::move(text), QString()};
}

TesselNotationExportResult TesselNotationEngraver::exportMusicXML(
    const std::vector<TesselNotationExportEvent> &events, const TesselNotationExportSettings &settings)
{
    TesselError error;
    std::optional<QString> text
        = TesselMusicXMLExporter::exportWithEvents(notationEvents(events), notationSettings(settings), &error);
    // Callers can tell failure by the missing text, even when the message is empty.
    if (!text)
        return {std::nullopt, error.message()};
    return {std::move(text), QString()};
}
