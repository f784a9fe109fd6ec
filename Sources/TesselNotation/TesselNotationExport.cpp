/*
 * Turns timed events into LilyPond or MusicXML text. Both exporters go through buildScore, which
 * checks the settings, drops events that cannot be placed, refuses a piece that is too long and,
 * for pitched MusicXML, one with pitches outside the writable octaves, and then has
 * NotationModel::build make the score. The exporter passes that score to its own serializer.
 * Refusals travel as NotationPipelineError exceptions and become a TesselError and an empty result
 * only at the two entry points.
 */
#include "TesselNotation/TesselNotationExport.h"

#include "TesselNotation/LilyPondSerializer.h"
#include "TesselNotation/MusicXMLSerializer.h"
#include "TesselNotation/NotationModel.h"
#include "TesselNotation/NotationPipelineError.h"
#include "TesselNotation/PitchSpelling.h"

#include <TesselCore/TCNumberFormatting.h>

#include <QtCore/QStringList>

#include <algorithm>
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
// MusicXML's octave element holds one digit.
constexpr int kLowestMusicXMLOctave = 0;
constexpr int kHighestMusicXMLOctave = 9;

// The finiteness test is needed for infinity, which is above 0; NaN fails as well.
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

// The built score together with the number of events that passed the filter, so that an empty
// score can be told apart from empty input.
struct Prepared
{
    Score score;
    std::size_t kept = 0;
    ShortEventHandling handling = ShortEventHandling::keep;
};

/// Refuses a piece longer than the exporters write, before any of it is built.
void refuseUnlessWithinLength(
    const std::vector<NotationModel::SourceNote> &notes, const NotationExportSettings &settings)
{
    // Takes the latest end over all notes, since a long early note can outlast the last one to
    // start.
    double endBeats = 0;
    for (const NotationModel::SourceNote &note : notes)
        endBeats = std::max(endBeats, (note.onsetSeconds + note.durationSeconds) * settings.tempoBPM / 60.0);
    // At 120 BPM and 4 beats per measure, a note ending at 9 s ends on beat 18, and 18 / 4 = 4.5
    // rounds up to 5 measures. The lower bound of 1 avoids dividing by zero.
    const double measures = std::ceil(endBeats / double(std::max<qint64>(settings.beatsPerMeasure, 1)));
    if (measures > double(TesselNotationLimits::maximumMeasures))
        throw NotationPipelineError::refused(
            QStringLiteral("the notation would be %1 measures long — at most %2 are written; shorten the piece or "
                           "lower the tempo")
                .arg(TCFormatNumber("%.0f", measures))
                .arg(TesselNotationLimits::maximumMeasures));
}

/// Refuses pitches that MusicXML has no octave for, naming their frequencies.
void refuseUnlessMusicXMLOctaves(
    const std::vector<NotationModel::SourceNote> &notes, const NotationExportSettings &settings)
{
    QStringList outside;
    // Spells the pitch with the export's own tuning settings, as those can decide which octave it
    // lands in. Frequencies that print alike are listed once.
    const auto check = [&](double frequency) {
        const int octave = PitchSpelling::spell(frequency, settings.useQuarterTones, settings.referenceHz).octave;
        const QString text = TCFormatNumber("%g", frequency) + QStringLiteral(" Hz");
        if ((octave < kLowestMusicXMLOctave || octave > kHighestMusicXMLOctave) && !outside.contains(text))
            outside.append(text);
    };
    for (const NotationModel::SourceNote &note : notes) {
        check(note.frequencyHz);
        // A target counts only when glissandos are shown.
        if (note.glissandoTargetFrequencyHz && settings.showGlissando)
            check(*note.glissandoTargetFrequencyHz);
    }
    if (outside.isEmpty())
        return;
    // With seven distinct frequencies outside the range, the message names five and ends in "and 2
    // more".
    const qsizetype named = std::min<qsizetype>(outside.size(), 5);
    QString list = outside.mid(0, named).join(QStringLiteral(", "));
    if (outside.size() > named)
        list += QStringLiteral(" and %1 more").arg(outside.size() - named);
    throw NotationPipelineError::refused(
        QStringLiteral("MusicXML writes octaves %1 to %2 only — the events at %3 lie outside them; transpose them or "
                       "leave them out")
            .arg(kLowestMusicXMLOctave)
            .arg(kHighestMusicXMLOctave)
            .arg(list));
}

// Throws NotationPipelineError when a setting, the length, a pitch or the outcome is refused;
// single unusable events are skipped without an error. The tempo is checked first because the beat
// positions, the length check and the shortest-length figure below all depend on it.
Prepared buildScore(
    const std::vector<TesselNotationEvent> &events, const NotationExportSettings &settings, bool musicXML)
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
        // At 120 BPM, which is 2 beats per second, the limit falls at 1073741824 s. The length
        // check comes later and sees only kept notes, so an event past this limit is dropped
        // instead of making the whole piece refused.
        if (!((onset + duration) * beatsPerSecond < kBeatLimit))
            continue;
        NotationModel::SourceNote note;
        note.onsetSeconds = onset;
        note.durationSeconds = duration;
        note.frequencyHz = frequency;
        note.volumeDB = event.volumeDB();
        note.annotation = event.text();
        note.dynamicOverride = event.dynamicOverride();
        // A target that is zero, negative or not finite leaves the field empty, which means no
        // glissando.
        if (finitePositive(event.glissandoTargetFrequencyHz()))
            note.glissandoTargetFrequencyHz = event.glissandoTargetFrequencyHz();
        notes.push_back(std::move(note));
    }

    // Both refusals run before the build, so no score is made for a piece that would be turned
    // down.
    refuseUnlessWithinLength(notes, settings);
    if (musicXML && !settings.isPercussion)
        refuseUnlessMusicXMLOctaves(notes, settings);

    NotationModel::BuildSettings build;
    build.tempoBPM = settings.tempoBPM;
    build.beatsPerMeasure = settings.beatsPerMeasure;
    build.beatUnit = settings.beatUnit;
    build.maxDivider = settings.maxDivider;
    build.dynamicsThresholdsSpec = settings.dynamicsThresholds;
    // An empty setting leaves the default of BuildSettings untouched.
    if (!settings.dynamicsFallback.isEmpty())
        build.dynamicsFallback = settings.dynamicsFallback;
    build.useQuarterTones = settings.useQuarterTones;
    // Percussion turns off cent deviations and glissandos whatever the settings ask for.
    build.showCentDeviation = settings.showCentDeviation && !settings.isPercussion;
    build.showGlissando = settings.showGlissando && !settings.isPercussion;
    build.showDynamics = settings.showDynamics;
    build.referenceHz = settings.referenceHz;
    build.shortEventHandling
        = shortEventHandlingFromRawValue(settings.shortEventHandling).value_or(ShortEventHandling::keep);

    Prepared prepared{NotationModel::build(notes, build), notes.size(), build.shortEventHandling};
    // Events went in but no voice came out, so the short-event handling removed them all. Empty
    // input is not an error and gives an empty score. The length reported is half of the finest
    // beat division: at 120 BPM with a divider of 4, 60 / 120 / (2 * 4) = 0.0625 s.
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

// Only NotationPipelineError is turned into an error result; an exception of another type passes
// through to the caller.
std::optional<QString> TesselLilyPondExporter::exportWithEvents(
    const std::vector<TesselNotationEvent> &events, const NotationExportSettings &settings, TesselError *error)
{
    try {
        Prepared prepared = buildScore(events, settings, false);
        // Set on the finished score because it affects only this writer, which is why the score is
        // not const here.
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
        // The last argument turns on the octave check, which LilyPond output does without.
        const Prepared prepared = buildScore(events, settings, true);
        return MusicXMLSerializer::serialize(prepared.score, settings.tempoBPM, settings.title, settings.isPercussion,
            staffLayoutFromText(settings.staffLayout));
    } catch (const NotationPipelineError &failure) {
        store(error, failure);
        return std::nullopt;
    }
}
