#pragma once

// Frequencies as written pitches: the nearest semitone (or quarter tone) against a reference for
// A4, with the cents that remain. Black keys are C♯, E♭, F♯, A♭ and B♭ whatever the context.

#include <QtCore/QtGlobal>

struct NotatedPitch
{
    /// 0 C ... 6 B.
    int step = 0;
    /// Semitones: −1, −0.5, 0, +0.5, +1.
    double alteration = 0;
    /// Scientific numbering: middle C is octave 4.
    int octave = 4;
    /// Sounding minus written pitch, in cents, not rounded.
    double centsDeviation = 0;

    friend bool operator==(const NotatedPitch &, const NotatedPitch &) = default;
    /// Step, alteration and octave equal (the cent deviation is not compared).
    bool sameWrittenPitch(const NotatedPitch &other) const
    {
        return step == other.step && alteration == other.alteration && octave == other.octave;
    }
};

namespace PitchSpelling {

/// Both numbers must be finite and above 0; throws a refusal when the pitch lies beyond any staff.
NotatedPitch spell(double frequencyHz, bool useQuarterTones, double referenceHz);

} // namespace PitchSpelling
