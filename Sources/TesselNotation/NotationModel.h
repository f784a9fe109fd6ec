#pragma once

// The score model both writers read, and its build from timed events: quantized notes and rests in
// voices padded to whole bars, chords, grace notes, spelled pitches, dynamics, cent texts and
// glissando targets. Built once per export and only read afterwards.

#include "TesselNotation/Fraction.h"
#include "TesselNotation/NotationVocabularies.h"
#include "TesselNotation/PitchSpelling.h"
#include "TesselNotation/Quantizer.h"

#include <QtCore/QString>

#include <map>
#include <optional>
#include <variant>
#include <vector>

struct NotationNote
{
    /// For a chord: its highest member.
    NotatedPitch pitch;
    /// The tied pieces, in time order, never empty.
    std::vector<QuantizedSegment> segments;
    std::optional<QString> dynamicMarking;
    std::optional<QString> annotation;
    /// "+14c", "-7c".
    std::optional<QString> centsAnnotation;
    std::vector<NotatedPitch> graceNotes;
    std::optional<NotatedPitch> glissandoTargetPitch;
    std::optional<QString> glissandoTargetCentsAnnotation;
    /// Further pitches sounding with this note, highest first.
    std::vector<NotatedPitch> chordPitches;
    /// The register staff the note is drawn on; set only by the by-range pooling.
    std::optional<RegisterStaff> crossStaff;
    std::vector<std::optional<QString>> graceCentsAnnotations;
    std::vector<std::optional<QString>> graceDynamicMarkings;

    /// A copy with other segments and marking; everything else is kept.
    NotationNote with(std::vector<QuantizedSegment> newSegments, std::optional<QString> newMarking) const;
};

struct NotationRest
{
    std::vector<QuantizedSegment> segments;
};

/// A note or a rest.
class NotationItem
{
public:
    static NotationItem note(NotationNote note) { return NotationItem(std::move(note)); }
    static NotationItem rest(NotationRest rest) { return NotationItem(std::move(rest)); }

    bool isNote() const { return std::holds_alternative<NotationNote>(m_payload); }
    bool isRest() const { return !isNote(); }
    const NotationNote &asNote() const { return std::get<NotationNote>(m_payload); }
    NotationNote &asNote() { return std::get<NotationNote>(m_payload); }
    const NotationRest &asRest() const { return std::get<NotationRest>(m_payload); }
    NotationRest &asRest() { return std::get<NotationRest>(m_payload); }
    const std::vector<QuantizedSegment> &segments() const { return isNote() ? asNote().segments : asRest().segments; }

private:
    template <typename T>
    explicit NotationItem(T payload)
        : m_payload(std::move(payload))
    { }

    std::variant<NotationNote, NotationRest> m_payload;
};

struct NotationVoice
{
    /// Time order, from 0 to the padded end without gaps or overlaps.
    std::vector<NotationItem> items;
};

/// A grace note with no ordinary note to sit on.
struct RestGrace
{
    Fraction onset;
    NotatedPitch pitch;
    std::optional<QString> centsAnnotation;

    friend bool operator==(const RestGrace &, const RestGrace &) = default;
};

struct Score
{
    std::vector<NotationVoice> voices;
    long long beatsPerMeasure = 4;
    long long beatUnit = 4;
    long long clefRepeatAfterHiddenBars = 8;
    /// The fewest consecutive empty bars a staff may hide.
    long long minimumHiddenBars = 3;
    std::vector<RestGrace> restGraces;

    Fraction measureLength() const { return Fraction(beatsPerMeasure, beatUnit); }
    Fraction beatLength() const { return Fraction(1, beatUnit); }
};

namespace NotationModel {

struct SourceNote
{
    double onsetSeconds = 0;
    double durationSeconds = 0;
    double frequencyHz = 0;
    double volumeDB = 0;
    std::optional<QString> annotation;
    std::optional<QString> dynamicOverride;
    std::optional<double> glissandoTargetFrequencyHz;
};

struct BuildSettings
{
    double tempoBPM = 120;
    long long beatsPerMeasure = 4;
    long long beatUnit = 4;
    long long maxDivider = 4;
    QString dynamicsThresholdsSpec;
    std::optional<QString> dynamicsFallback;
    bool useQuarterTones = false;
    bool showCentDeviation = false;
    bool showGlissando = false;
    bool showDynamics = true;
    double referenceHz = 440;
    ShortEventHandling shortEventHandling = ShortEventHandling::keep;
};

/// The score of the events; the caller keeps onsets ≥ 0, durations > 0, frequencies > 0 and every
/// event below 2^31 beats.
Score build(const std::vector<SourceNote> &notes, const BuildSettings &settings);

/// "+14c", "-7c", or none when cents are hidden or round to 0 (halves away from zero).
std::optional<QString> centsAnnotation(const NotatedPitch &pitch, bool showCentDeviation);

struct ChordMembers
{
    std::vector<std::size_t> shown;
    std::vector<std::size_t> absorbed;
};

/// Root index to its members: plain notes with equal segment lists in one register band.
std::map<std::size_t, ChordMembers> chordMembers(const std::vector<std::vector<QuantizedSegment>> &segments,
    const std::vector<NotatedPitch> &pitches, const std::vector<double> &frequencies, const std::vector<bool> &isPlain);

/// The part of the list before the cut.
std::vector<QuantizedSegment> segmentsEndingAt(const std::vector<QuantizedSegment> &segments, const Fraction &cut);
/// The part of the list after the cut.
std::vector<QuantizedSegment> segmentsStartingAt(const std::vector<QuantizedSegment> &segments, const Fraction &cut);
/// Whole-beat tuplet pieces of a rest made plain beats.
std::vector<QuantizedSegment> flattenFullBeatRestSegments(
    const std::vector<QuantizedSegment> &segments, long long beatUnit);
/// Adjacent plain pieces of one measure joined.
std::vector<QuantizedSegment> mergeContiguousPlainSegments(
    const std::vector<QuantizedSegment> &segments, long long beatsPerMeasure);

} // namespace NotationModel
