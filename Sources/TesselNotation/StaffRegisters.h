#pragma once

// The by-range layout's record of one engraved voice line on a register staff, as the pooling, its
// finishing passes and both writers exchange it. A list of them runs top to bottom (trebleUp15,
// treble, bass, bassDown15), slots ascending within a staff; positions in crossTargets count in it.

#include "TesselNotation/Fraction.h"
#include "TesselNotation/NotationModel.h"
#include "TesselNotation/NotationVocabularies.h"

#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace StaffRegisters {

struct PooledStaff
{
    RegisterStaff staff = RegisterStaff::treble;
    /// 0 = the first voice of the staff.
    long long slot = 0;
    /// Gap-free from 0 to the end of the piece.
    NotationVoice voice;
    /// Slot 0 of the staff holding the most notes.
    bool isMain = false;
    /// A note's first onset to the position, in the list, of the staff it is drawn on.
    std::map<Fraction, long long> crossTargets;
    /// Spans where a note of another voice is drawn on this staff.
    std::vector<std::pair<Fraction, Fraction>> hiddenRests;
    std::vector<RestGrace> restGraces;
};

/// The natural staves of every note of every voice (rests ignored).
std::set<RegisterStaff> staves(const std::vector<NotationVoice> &voices);
/// One entry per item: none for a rest; E6/F6 and G1/A1 go to the outer staves only when present,
/// and a glissando's target stays on the treble or bass staff it came from within 3 ledger lines.
std::vector<std::optional<RegisterStaff>> naturalStaves(
    const NotationVoice &voice, const std::set<RegisterStaff> &present);

/// One phrase of a slot as the assembly reads it.
struct SlotEntry
{
    NotationVoice voice;
    Fraction start;
    Fraction end;
    /// A note's first onset to the marking in force in its source voice; none: no markings.
    const std::map<Fraction, QString> *inForce = nullptr;
};

/// A slot's voice: its notes in onset order with restated markings, fresh rests up to the piece end
/// (inside the slot's tuplet beats), merged per measure.
NotationVoice staffVoice(const std::vector<SlotEntry> &entries, const Fraction &pieceEnd, const Score &score);

/// The voices spread over the register staves and packed into slots, top to bottom, finished by the
/// three passes below.
std::vector<PooledStaff> pooled(const Score &score);

/// Draws each note that asks for another register on the nearest unblocked line of it that shows
/// the note's bars (or is the main line), hiding that line's rests under it.
std::vector<PooledStaff> resolveCrossStaffNotes(std::vector<PooledStaff> lines, const Fraction &measureLength,
    const Fraction &beatLength, long long minimumHiddenBars);
/// Restates the marking in force wherever a staff, read as drawn, shows another line's notes.
std::vector<PooledStaff> restatedDynamics(std::vector<PooledStaff> lines);
/// Hands each grace before a rest to the free line nearest its register, sounding lines first.
std::vector<PooledStaff> placeRestGraces(
    std::vector<PooledStaff> lines, const std::vector<RestGrace> &graces, const Fraction &measureLength);

} // namespace StaffRegisters
