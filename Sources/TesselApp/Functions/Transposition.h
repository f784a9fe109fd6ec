#pragma once

#include <optional>

/// A frequency factor shown as semitones and cents; the factor is the one stored value.
namespace Transposition {

/// 12 × log2(factor); 0 for a factor of 0 or below.
double semitones(double factor);
/// 1200 × log2(factor); 0 for a factor of 0 or below.
double cents(double factor);
/// The factor for typed semitones, or none when they equal the shown ones at four fraction digits
/// (so committing an untouched field keeps the exact factor).
std::optional<double> factorForSemitones(double typed, double factor);
/// The same for cents, at two fraction digits.
std::optional<double> factorForCents(double typed, double factor);

} // namespace Transposition
