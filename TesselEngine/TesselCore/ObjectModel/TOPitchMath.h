#pragma once

// Pitch arithmetic against an explicit reference frequency. TesselObject's class operations apply
// these to the process-wide reference.

#include <cstdint>

namespace TOPitchMath {

/// The 1200th root of 2: one cent.
inline constexpr double CentRatio = 1.0005777895065548;
/// The 12th root of 2: one equal-tempered semitone.
inline constexpr double SemitoneRatio = 1.0594630943592953;
/// 2^(2/12) - 1: the step from a frequency to the one two semitones above it, as a fraction of it.
inline constexpr double WholeToneFraction = 0.12246204830937302;
/// Pitches above this are evaluated as this one.
inline constexpr double HighestPitch = 1499.0;

/// 69 + 12·log2(f / ref) for f > 0, else 0.
double fToMD(double frequency, double reference);
/// fToMD truncated toward zero (saturating), 0 for f <= 0.
std::int64_t fToM(double frequency, double reference);
/// Cents above the truncated MIDI pitch, truncated toward zero; 0 when not finite.
std::int64_t fToC(double frequency, double reference);
/// ref·2^((m - 69)/12); 0 for m <= 0, held at HighestPitch above it.
double mToF(double pitch, double reference);
/// |1200·log2(a / b)|.
double centDifference(double a, double b);

/// A cent deviation brought into -50 ... +50 by whole semitones: `cents` = 100·semitones + remainder.
struct CentCarry
{
    double semitones = 0; ///< a whole number, as a real so that huge inputs cannot overflow
    double remainder = 0;
};
CentCarry carryCents(double cents);

} // namespace TOPitchMath
