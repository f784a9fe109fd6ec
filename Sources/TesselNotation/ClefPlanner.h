#pragma once

// Clefs and octave signs for the pitches of one voice on one staff: open with the clef of the
// middle pitch, switch only for a run of three or more notes far off the staff that the other clef
// reads better, and put shorter runs under 8va/8vb or 15ma/15mb.

#include "TesselNotation/PitchSpelling.h"

#include <vector>

enum class Clef { treble = 0, bass = 1 };

struct ClefDirective
{
    Clef clef = Clef::treble;
    /// 0, ±1 or ±2: the note is written that many octaves toward the staff under an octave sign.
    int ottava = 0;

    friend bool operator==(const ClefDirective &, const ClefDirective &) = default;
};

namespace ClefPlanner {

/// Ledger lines the note needs: positive above the staff, negative below, 0 on it.
int signedLedgerLines(const NotatedPitch &pitch, Clef clef);
Clef openingClef(const std::vector<NotatedPitch> &pitches);
/// One directive per pitch, in order.
std::vector<ClefDirective> plan(const std::vector<NotatedPitch> &pitches);

} // namespace ClefPlanner
