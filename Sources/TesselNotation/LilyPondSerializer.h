#pragma once

// The LilyPond 2.24 writer: a finished score as one document (one staff per voice, a percussion
// staff, or register staves), each voice a line of notes, rests, tuplets, bar checks, clefs and octave
// signs, with the Scheme helpers only when the music uses them. Pure; any thread may call it. The
// bar arithmetic and the segment splitting here are shared with the register pooling and the
// MusicXML writer.

#include "TesselNotation/BeamPieces.h"
#include "TesselNotation/ClefPlanner.h"
#include "TesselNotation/NotationModel.h"
#include "TesselNotation/StaffRegisters.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <map>
#include <optional>
#include <set>
#include <utility>
#include <variant>
#include <vector>

/// The written accidentals of one voice line: a natural right after an altered note of the same
/// letter and octave is forced with "!".
class AccidentalMemory
{
public:
    QString name(const NotatedPitch &pitch);
    const std::set<long long> &alteredLast() const { return m_alteredLast; }

private:
    std::set<long long> m_alteredLast;
};

namespace LilyPondSerializer {

using Span = std::pair<Fraction, Fraction>;

/// What a voice line writes for one run of segments.
struct TokenKind
{
    enum class Kind { note, rest, spacer };
    Kind kind = Kind::rest;
    /// For notes: the pitch or chord text.
    QString pitchText;

    static TokenKind note(QString pitchText) { return {Kind::note, std::move(pitchText)}; }
    static TokenKind rest() { return {Kind::rest, {}}; }
    static TokenKind spacer() { return {Kind::spacer, {}}; }
};

struct SegmentText
{
    QuantizedSegment segment;
    QString innerText;
};

/// How one voice is placed on its staff.
struct VoiceLineOptions
{
    bool isPrimaryVoice = true;
    bool isPercussion = false;
    /// None: clefs come from the clef planner; else the register fixes clef and octave.
    std::optional<RegisterStaff> fixedClef;
    /// Name of this staff for cross-staff jumps; none disables them.
    std::optional<QString> staffName;
    /// Onset of a note's first segment to the staff it is drawn on.
    std::map<Fraction, QString> crossStaffNames;
    /// The same onsets to whether that staff stands above this one.
    std::map<Fraction, bool> crossStaffAbove;
    /// Spans where a note of another staff is drawn on this one.
    std::vector<Span> hiddenRests;
    std::vector<RestGrace> restGraces;
    bool soleStaff = true;
};

// Document.

/// The whole document; throws invalidDuration for a voice that cannot be written.
QString serialize(const Score &score, std::optional<double> tempoBPM, const std::optional<QString> &title,
    bool isPercussion, StaffLayout staffLayout, std::optional<double> tuningReferenceHz);
/// The document around a staff block: version, header, paper, score, layout, and the Scheme helpers
/// the block uses.
QString documentAround(
    const QStringList &staffBlock, const std::optional<QString> &title, std::optional<double> tuningReferenceHz);
/// The staff lines of the by-range layout: the voices pooled onto the register staves.
QStringList serializeByRange(const Score &score, std::optional<double> tempoBPM);
/// "(register raw value + 1)-(slot + 1)": "2-1" is the first voice of the treble staff.
QString staffName(const StaffRegisters::PooledStaff &pooled);
/// The register staves of a pooled list: a grand staff with more than one, each staff with its fixed
/// clef, cross-staff jumps, hidden stretches and rest graces.
QStringList pooledStaffLines(
    const std::vector<StaffRegisters::PooledStaff> &pooled, const Score &score, std::optional<double> tempoBPM);
/// "\time 3/4" plus the beaming reset for beat units up to 4.
QString timeSignature(const Score &score);
/// "a = 442.5 Hz".
QString tuningReferenceText(double hz);
/// "\tempo 4 = 120", the tempo rounded half away from zero.
QString tempoLine(const Score &score, double tempoBPM);

// Voice lines.

/// The clef a register staff engraves: "\"treble^15\"", "treble", "bass" or "\"bass_15\"".
QString registerClefName(RegisterStaff staff);

/// One voice on one staff; empty for a voice without items.
QString lilyPondLine(const NotationVoice &voice, const Score &score, const VoiceLineOptions &options);
/// Consecutive rests joined, plain pieces of a measure merged, contiguous tuplet rests of a beat merged.
std::vector<NotationItem> mergedRests(const std::vector<NotationItem> &items, long long beatsPerMeasure);
bool shouldRepeatClef(long long bar, const std::set<long long> &soundingBars, long long repeatAfterHiddenBars);
/// Drops staff changes that another change overrides at once, and changes to the staff in force.
QString withoutRedundantStaffChanges(const QString &text, const std::optional<QString> &staff);

// Note tokens.

/// The standard dynamics written in the dynamic typeface.
const std::set<QString> &standardDynamics();
/// Free text for a quoted LilyPond string: control characters become blanks, then backslashes and
/// quotes are escaped.
QString escaped(const QString &text);
QString pitchName(const NotatedPitch &pitch);
QString chordName(const NotationNote &note, AccidentalMemory &memory);
QString dynamicSuffix(const QString &marking, bool above);
QString centsMarkup(const QString &text, bool above);
/// One text per segment; pieces go to the beam collector when one is given.
std::vector<SegmentText> innerTexts(const std::vector<QuantizedSegment> &segments, const TokenKind &kind,
    const std::optional<QString> &dynamicMarking, const std::optional<QString> &annotation,
    const std::optional<QString> &centsAnnotation, bool centsAbove, bool dynamicAbove, bool glissando,
    BeamPieces *beams, const QString &middleLinePitch);
/// Whether a written pitch lies above the middle line of its clef under the octave sign.
bool liesAboveMiddleLine(const NotatedPitch &pitch, std::optional<Clef> clef, int ottava);
/// The texts of a note's grace notes, whose names were already taken from the memory.
QStringList graceTexts(const NotationNote &note, const QStringList &graceNames, std::optional<Clef> clef, int ottava,
    std::optional<bool> above);
QString restGraceText(const RestGrace &grace, AccidentalMemory &memory, Clef currentClef, int currentOttava);

// Bars, rest-grace voices and segment splitting.

std::map<int, std::vector<RestGrace>> restGracesByVoice(const Score &score);
std::vector<long long> barsSpanned(const QuantizedSegment &segment, const Fraction &measureLength);
/// The first and last bar of barsSpanned, without the list.
std::pair<long long, long long> barRange(const QuantizedSegment &segment, const Fraction &measureLength);
std::set<long long> barsContainingNotes(const std::vector<NotationItem> &items, const Fraction &measureLength);
long long barCount(const std::vector<NotationItem> &items, const Fraction &measureLength);
std::set<long long> visibleBars(
    const std::set<long long> &soundingBars, long long barCount, long long minimumHiddenBars);
std::vector<QuantizedSegment> segmentsSplitAt(
    const std::vector<QuantizedSegment> &segments, const std::vector<Span> &spans);

} // namespace LilyPondSerializer
