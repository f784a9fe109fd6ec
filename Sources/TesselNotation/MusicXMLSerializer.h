#pragma once

// The MusicXML 3.1 partwise writer: a finished score as parts and staves of flat note pieces (one
// per printed note, rest or grace), one divisions value and one measure count for the whole
// document, then the text line by line, every line ending in "\n". Pitches are written as they
// sound; octave-shift directions say how the print is displaced. Pure; any thread may call it.

#include "TesselNotation/ClefPlanner.h"
#include "TesselNotation/NotationDuration.h"
#include "TesselNotation/NotationModel.h"
#include "TesselNotation/StaffRegisters.h"

#include <QtCore/QString>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace MusicXMLSerializer {

using Span = std::pair<Fraction, Fraction>;

/// One printed note, rest or grace note.
struct Piece
{
    SimpleDuration duration;
    /// Whole notes: the value times the tuplet ratio; 0 for graces.
    Fraction realLength;
    bool isRest = false;
    /// As it sounds; none for rests.
    std::optional<NotatedPitch> pitch;
    bool tieStart = false;
    bool tieStop = false;
    std::optional<QString> dynamicMarking;
    std::optional<QString> annotation;
    std::optional<QString> centsAnnotation;
    QuantizedSegment segment;
    bool isGrace = false;
    std::optional<Clef> clefChangeTo;
    /// +1/+2: printed one/two octaves lower under a line above; −1/−2 higher under a line below.
    std::optional<int> ottavaChangeTo;
    bool glissandoStart = false;
    bool glissandoStop = false;
    std::vector<NotatedPitch> chordPitches;
    /// Staff number within the part for cross-staff notes.
    std::optional<int> staffOverride;
    bool isHidden = false;
};

/// One MusicXML staff carrying one voice; the register is none in the single-staff layout.
struct StaffEntry
{
    std::optional<RegisterStaff> staff;
    std::vector<Piece> pieces;
};

using Part = std::vector<StaffEntry>;

// Document and measures.

/// The whole document; throws invalidDuration for a length no note values write.
QString serialize(const Score &score, std::optional<double> tempoBPM, const std::optional<QString> &title,
    bool isPercussion, StaffLayout staffLayout);
/// The by-range document of a pooled list: parts of at most four register staves.
QString serializePooled(const Score &score, const std::vector<StaffRegisters::PooledStaff> &pooled,
    std::optional<double> tempoBPM, const std::optional<QString> &title);
QString part(const QString &id, const Part &staves, const Score &score, long long divisions, std::size_t measureCount,
    bool showTempo, std::optional<double> tempoBPM, bool isPercussion);
/// One text per measure, in order.
std::vector<QString> measureBodies(const std::vector<Piece> &pieces, const Score &score, long long divisions,
    std::optional<int> staffNumber, int voiceNumber);
QString attributesBlock(const Score &score, long long divisions, bool isPercussion,
    const std::vector<std::optional<RegisterStaff>> &staves);
/// The metronome mark in beat units and the sound tempo in quarters per minute.
QString tempoDirection(double bpm, long long beatUnit);
/// Ticks per quarter note that write every piece and the measure length as whole numbers.
long long requiredDivisions(const std::vector<const std::vector<Piece> *> &voices, const Fraction &measureLength);

// Notes and directions.

/// 1 "whole" ... 128 "128th"; none for any other base.
std::optional<QString> typeName(long long base);
/// The marks written as dynamics elements (exact, case-sensitive).
const std::set<QString> &standardDynamics();
/// Characters XML 1.0 forbids removed, then &, <, > and " escaped in that order.
QString escaped(const QString &text);
QString noteElement(const Piece &piece, const std::optional<NotatedPitch> &pitch, bool isChordNote, long long divisions,
    long long beatUnit, bool tupletStart, bool tupletStop, int voice, std::optional<int> staff);
QString direction(const QString &content, const QString &placement, int voice, std::optional<int> staff);
QString dynamicsDirection(const QString &marking, int voice, std::optional<int> staff);
QString octaveShiftDirection(int from, int to);
/// A length in whole notes as duration ticks; divisions must be a multiple of its quarter-note denominator.
long long ticks(const Fraction &length, long long divisions);
QString formatAlter(double alteration);

// Pieces and parts.

std::vector<Part> singleStaffParts(const Score &score, bool isPercussion);
std::vector<Part> byRangeParts(const std::vector<StaffRegisters::PooledStaff> &pooled);
/// Index groups of at most four staves, cut between runs of equal register where needed.
std::vector<std::vector<std::size_t>> splitIntoParts(
    std::size_t count, const std::function<std::optional<RegisterStaff>(std::size_t)> &registerOf);
std::vector<Piece> piecesForVoice(const NotationVoice &voice, bool isPercussion, std::optional<RegisterStaff> fixedClef,
    const std::map<Fraction, int> &crossStaff, const std::vector<Span> &hiddenRests,
    const std::vector<RestGrace> &restGraces);
std::vector<Piece> piecesForSegments(const std::vector<QuantizedSegment> &segments,
    const std::optional<NotatedPitch> &pitch, const std::optional<QString> &dynamicMarking,
    const std::optional<QString> &annotation, const std::optional<QString> &centsAnnotation);
std::vector<Piece> gracePieces(const std::vector<NotatedPitch> &pitches, const QuantizedSegment &anchorSegment,
    const std::vector<std::optional<QString>> &dynamics);

} // namespace MusicXMLSerializer
