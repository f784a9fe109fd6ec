#pragma once

// Written note values: a power-of-two base with up to two dots, and the decompositions that turn a
// written length into tied values (notes) or beat-respecting values (rests).

#include "TesselNotation/Fraction.h"

#include <array>
#include <vector>

struct SimpleDuration
{
    /// 1 whole, 2 half, 4 quarter, ..., 128.
    int base = 4;
    /// 0, 1 or 2.
    int dots = 0;

    /// (2^(dots+1) − 1) / (base × 2^dots) whole notes.
    Fraction length() const;

    friend bool operator==(const SimpleDuration &, const SimpleDuration &) = default;
};

namespace NotationDuration {

/// The 24 values from a double-dotted whole to a 128th, longest first.
const std::array<SimpleDuration, 24> &candidates();

/// Tied values for a written length, longest first; throws invalidDuration for a length that is not
/// positive, not dyadic, or that does not come out exactly in at most 63 values down to a 128th.
std::vector<SimpleDuration> decompose(const Fraction &length);

/// Rest values that first complete the beat the rest starts in, then take undotted values of at
/// least a beat on multiples of their own length within the measure.
std::vector<SimpleDuration> decomposeRest(
    const Fraction &onset, const Fraction &length, const Fraction &beat, const Fraction &measure);

/// The largest integer not above a / b (b not 0).
long long floorDivision(const Fraction &a, const Fraction &b);

bool isPowerOfTwo(long long value);

} // namespace NotationDuration
