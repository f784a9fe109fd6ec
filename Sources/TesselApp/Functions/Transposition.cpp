/*
 * Converts between a stored frequency factor and its semitone or cent display.
 */
#include "TesselApp/Functions/Transposition.h"

#include <cmath>

double Transposition::semitones(double factor)
{
    return factor > 0 ? 12.0 * std::log2(factor) : 0.0;
}

double Transposition::cents(double factor)
{
    return factor > 0 ? 1200.0 * std::log2(factor) : 0.0;
}

std::optional<double> Transposition::factorForSemitones(double typed, double factor)
{
    // A factor of 1.5 shows as 7.0196; typing 7.0196 gives 70196 on both sides, so none.
    if (std::round(typed * 10000) == std::round(semitones(factor) * 10000))
        return std::nullopt;
    return std::exp2(typed / 12.0);
}

std::optional<double> Transposition::factorForCents(double typed, double factor)
{
    if (std::round(typed * 100) == std::round(cents(factor) * 100))
        return std::nullopt;
    return std::exp2(typed / 1200.0);
}
