/*
 * Converts between frequencies and pitch numbers on a scale where the reference frequency sits at
 * 69. Cents build on the other conversions: fToC takes the whole pitch from fToM, turns it back
 * into a frequency with mToF and measures what is left. Nothing is stored between calls.
 */
#include "TOPitchMath.h"

#include "TesselCore/TCNumberFormatting.h"

#include <cmath>

namespace TOPitchMath {

double fToMD(double frequency, double reference)
{
    // Written as a negation so that NaN leaves here too.
    if (!(frequency > 0))
        return 0.0;
    return 69.0 + 12.0 * std::log2(frequency / reference);
}

std::int64_t fToM(double frequency, double reference)
{
    if (!(frequency > 0))
        return 0;
    return TCSaturatingInteger(fToMD(frequency, reference));
}

std::int64_t fToC(double frequency, double reference)
{
    if (!(frequency > 0))
        return 0;
    const double base = mToF(static_cast<double>(fToM(frequency, reference)), reference);
    if (!(base > 0))
        return 0;
    const double cents = 1200.0 * std::log2(frequency / base);
    if (!std::isfinite(cents))
        return 0;
    return TCSaturatingInteger(cents);
}

double mToF(double pitch, double reference)
{
    if (pitch <= 0)
        return 0.0;
    if (pitch > HighestPitch)
        pitch = HighestPitch;
    return reference * std::exp2((pitch - 69.0) / 12.0);
}

double centDifference(double a, double b)
{
    return std::fabs(1200.0 * std::log2(a / b));
}

CentCarry carryCents(double cents)
{
    // fmod is exact, so the remainder is right even where cents / 100 no longer fits an integer.
    CentCarry carry;
    carry.remainder = std::fmod(cents, 100.0);
    carry.semitones = std::trunc((cents - carry.remainder) / 100.0);
    // 270 first splits into 2 and 70, then becomes 3 and -30; exactly 50 or -50 is left alone.
    if (carry.remainder > 50) {
        carry.remainder -= 100;
        carry.semitones += 1;
    } else if (carry.remainder < -50) {
        carry.remainder += 100;
        carry.semitones -= 1;
    }
    return carry;
}

} // namespace TOPitchMath
