/*
 * Measures a frequency in semitones from the reference, which counts as 69, rounds to the nearest
 * semitone or quarter tone, and reads the spelling from a twelve-entry table. The cents removed by
 * the rounding are carried along in the result.
 */
#include "TesselNotation/PitchSpelling.h"

#include "TesselNotation/NotationPipelineError.h"

#include <TesselCore/TCNumberFormatting.h>

#include <array>
#include <cmath>

namespace {

struct Spelling
{
    int step;
    double alteration;
};

constexpr std::array<Spelling, 12> kSemitones{
    {{0, 0}, {0, 1}, {1, 0}, {2, -1}, {2, 0}, {3, 0}, {3, 1}, {4, 0}, {5, -1}, {5, 0}, {6, -1}, {6, 0}}};

long long floorDiv12(long long n)
{
    // Rounds down for negative n too, where plain division would round toward zero: -1 gives -1,
    // so the table index in semitone stays within 0 to 11.
    return n >= 0 ? n / 12 : -((-n + 11) / 12);
}

NotatedPitch semitone(long long n, double cents)
{
    const long long o = floorDiv12(n);
    const Spelling &entry = kSemitones[static_cast<std::size_t>(n - 12 * o)];
    return NotatedPitch{entry.step, entry.alteration, static_cast<int>(o - 1), cents};
}

} // namespace

namespace PitchSpelling {

NotatedPitch spell(double frequencyHz, bool useQuarterTones, double referenceHz)
{
    const double m = 12.0 * std::log2(frequencyHz / referenceHz) + 69.0;
    // Beyond this no staff can show the pitch, and the rounding below would leave the integer range.
    if (!std::isfinite(m) || std::fabs(m) > 1.0e6)
        throw NotationPipelineError::refused(
            QStringLiteral("could not spell the frequency %1 Hz against the reference %2 Hz — it lies beyond any staff")
                .arg(TCFormatNumber("%g", frequencyHz), TCFormatNumber("%g", referenceHz)));
    if (!useQuarterTones) {
        const long long n = static_cast<long long>(std::round(m));
        return semitone(n, (m - double(n)) * 100.0);
    }
    const long long q = static_cast<long long>(std::round(2.0 * m));
    const long long h = q >= 0 ? q / 2 : -((-q + 1) / 2);
    if (q % 2 == 0)
        return semitone(h, (m - double(h)) * 100.0);
    const double cents = (m - (double(h) + 0.5)) * 100.0;
    const NotatedPitch lower = semitone(h, cents);
    const NotatedPitch upper = semitone(h + 1, cents);
    // Both neighbours can express the odd quarter tone, and the smaller resulting alteration wins:
    // 61.5 is D lowered by 0.5, not C raised by 1.5. A tie keeps the lower neighbour, so 60.5 is C
    // raised by 0.5.
    if (std::fabs(upper.alteration - 0.5) < std::fabs(lower.alteration + 0.5))
        return NotatedPitch{upper.step, upper.alteration - 0.5, upper.octave, cents};
    return NotatedPitch{lower.step, lower.alteration + 0.5, lower.octave, cents};
}

} // namespace PitchSpelling
