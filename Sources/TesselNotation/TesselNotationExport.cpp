#include "TesselNotation/TesselNotationExport.h"

#include "TesselNotation/LilyPondSerializer.h"
#include "TesselNotation/MusicXMLSerializer.h"
#include "TesselNotation/NotationModel.h"
#include "TesselNotation/NotationPipelineError.h"

#include <TesselCore/TCNumberFormatting.h>

#include <cmath>

TesselNotationEvent::TesselNotationEvent(double onsetSeconds, double durationSeconds, double frequencyHz,
    double volumeDB, std::optional<QString> text, std::optional<QString> dynamicOverride,
    double glissandoTargetFrequencyHz)
    : m_onsetSeconds(onsetSeconds)
    , m_durationSeconds(durationSeconds)
    , m_frequencyHz(frequencyHz)
    , m_volumeDB(volumeDB)
    , m_text(std::move(text))
    , m_dynamicOverride(std::move(dynamicOverride))
    , m_glissandoTargetFrequencyHz(glissandoTargetFrequencyHz)
{ }

namespace {

// Past this many beats a bar position no longer fits the quantizer's integer beats.
constexpr double kBeatLimit = 2147483648.0;

bool finitePositive(double value)
{
    return std::isfinite(value) && value > 0;
}

void refuseUnlessFinitePositive(double value, const char *name)
{
    if (!finitePositive(value))
        throw NotationPipelineError::refused(QString::fromLatin1(name)
            + QStringLiteral(" must be a finite number above 0 — got ") + TCFormatNumber("%g", value));
}

struct Prepared
{
    Score score;
    std::size_t kept = 0;
    ShortEventHandling handling = ShortEventHandling::keep;
};

Prepared buildScore(const std::vector<TesselNotationEvent> &events, const NotationExportSettings &settings)
{
    refuseUnlessFinitePositive(settings.tempoBPM, "tempo");
    refuseUnlessFinitePositive(settings.referenceHz, "reference");
    const double beatsPerSecond = settings.tempoBPM / 60.0;

    std::vector<NotationModel::SourceNote> notes;
    notes.reserve(events.size());
    for (const TesselNotationEvent &event : events) {
        const double onset = event.onsetSeconds();
        const double duration = event.durationSeconds();
        const double frequency = event.frequencyHz();
        // Infinite or huge values would reach integer conversions and overflow exact positions.
        if (!(std::isfinite(onset) && std::isfinite(duration) && std::isfinite(frequency)))
            continue;
        if (!(onset >= 0 && duration > 0 && frequency > 0))
            continue;
        if (!((onset + duration) * beatsPerSecond < kBeatLimit))
            continue;
        NotationModel::SourceNote note;
        note.onsetSeconds = onset;
        note.durationSeconds = duration;
        note.frequencyHz = frequency;
        note.volumeDB = event.volumeDB();
        note.annotation = event.text();
        note.dynamicOverride = event.dynamicOverride();
        if (finitePositive(event.glissandoTargetFrequencyHz()))
            note.glissandoTargetFrequencyHz = event.glissandoTargetFrequencyHz();
        notes.push_back(std::move(note));
    }

    NotationModel::BuildSettings build;
    build.tempoBPM = settings.tempoBPM;
    build.beatsPerMeasure = settings.beatsPerMeasure;
    build.beatUnit = settings.beatUnit;
    build.maxDivider = settings.maxDivider;
    build.dynamicsThresholdsSpec = settings.dynamicsThresholds;
    if (!settings.dynamicsFallback.isEmpty())
        build.dynamicsFallback = settings.dynamicsFallback;
    build.useQuarterTones = settings.useQuarterTones;
    build.showCentDeviation = settings.showCentDeviation && !settings.isPercussion;
    build.showGlissando = settings.showGlissando && !settings.isPercussion;
    build.showDynamics = settings.showDynamics;
    build.referenceHz = settings.referenceHz;
    build.shortEventHandling
        = shortEventHandlingFromRawValue(settings.shortEventHandling).value_or(ShortEventHandling::keep);

    Prepared prepared{NotationModel::build(notes, build), notes.size(), build.shortEventHandling};
    if (prepared.kept > 0 && prepared.score.voices.empty() && prepared.handling != ShortEventHandling::keep)
        throw NotationPipelineError::everyEventTooShort(static_cast<long long>(prepared.kept),
            60.0 / settings.tempoBPM / (2.0 * double(settings.maxDivider)), settings.tempoBPM, settings.maxDivider,
            prepared.handling);
    return prepared;
}

void store(TesselError *error, const NotationPipelineError &failure)
{
    TesselError::set(error, NotationPipelineError::domain(), failure.code(), failure.errorDescription());
}

} // namespace

std::optional<QString> TesselLilyPondExporter::exportWithEvents(
    const std::vector<TesselNotationEvent> &events, const NotationExportSettings &settings, TesselError *error)
{
    try {
        Prepared prepared = buildScore(events, settings);
        prepared.score.clefRepeatAfterHiddenBars = std::max<qint64>(0, settings.clefRepeatAfterHiddenBars);
        const std::optional<double> reference = settings.showTuningReference && !settings.isPercussion
            ? std::optional<double>(settings.referenceHz)
            : std::nullopt;
        return LilyPondSerializer::serialize(prepared.score, settings.tempoBPM, settings.title, settings.isPercussion,
            staffLayoutFromText(settings.staffLayout), reference);
    } catch (const NotationPipelineError &failure) {
        store(error, failure);
        return std::nullopt;
    }
}

std::optional<QString> TesselMusicXMLExporter::exportWithEvents(
    const std::vector<TesselNotationEvent> &events, const NotationExportSettings &settings, TesselError *error)
{
    try {
        const Prepared prepared = buildScore(events, settings);
        return MusicXMLSerializer::serialize(prepared.score, settings.tempoBPM, settings.title, settings.isPercussion,
            staffLayoutFromText(settings.staffLayout));
    } catch (const NotationPipelineError &failure) {
        store(error, failure);
        return std::nullopt;
    }
}
