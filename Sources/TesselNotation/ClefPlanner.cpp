/*
 * Measures how far each pitch lies off the staff and walks the list once, keeping a current clef.
 * Pitches near the staff pass straight through; a run of distant ones either flips the clef or
 * gets an octave shift. Each pitch ends up with exactly one directive.
 */
#include "TesselNotation/ClefPlanner.h"

#include <algorithm>
#include <cstdlib>

namespace ClefPlanner {

namespace {

long long position(const NotatedPitch &pitch)
{
    return 7LL * pitch.octave + pitch.step;
}

Clef other(Clef clef)
{
    return clef == Clef::treble ? Clef::bass : Clef::treble;
}

} // namespace

int signedLedgerLines(const NotatedPitch &pitch, Clef clef)
{
    // Counts staff steps from the bottom line, so 0 to 8 lie on the staff. In treble, octave 4
    // step 0 is 28, giving -2 and one line below; 9 above still needs none, 10 needs one.
    const long long d = position(pitch) - (clef == Clef::treble ? 30 : 18);
    if (d >= 9)
        return static_cast<int>((d - 8) / 2);
    if (d >= 0)
        return 0;
    return -static_cast<int>((-d) / 2);
}

Clef openingClef(const std::vector<NotatedPitch> &pitches)
{
    if (pitches.empty())
        return Clef::treble;
    std::vector<NotatedPitch> sorted = pitches;
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const NotatedPitch &a, const NotatedPitch &b) { return position(a) < position(b); });
    // An even count takes the upper of the two middle pitches; equal distances below keep treble.
    const NotatedPitch &middle = sorted[sorted.size() / 2];
    return std::abs(signedLedgerLines(middle, Clef::bass)) < std::abs(signedLedgerLines(middle, Clef::treble))
        ? Clef::bass
        : Clef::treble;
}

std::vector<ClefDirective> plan(const std::vector<NotatedPitch> &pitches)
{
    std::vector<ClefDirective> directives;
    directives.reserve(pitches.size());
    Clef clef = openingClef(pitches);
    std::size_t i = 0;
    while (i < pitches.size()) {
        const int g = signedLedgerLines(pitches[i], clef);
        if (std::abs(g) < 4) {
            directives.push_back({clef, 0});
            ++i;
            continue;
        }
        std::size_t after = i;
        while (after < pitches.size() && std::abs(signedLedgerLines(pitches[after], clef)) >= 4)
            ++after;
        const std::size_t runLength = after - i;
        // The index stays put, so the same pitch is measured again in the new clef. The strict
        // comparison prevents flipping back for it, which would loop forever.
        if (runLength >= 3 && std::abs(signedLedgerLines(pitches[i], other(clef))) < std::abs(g)) {
            clef = other(clef);
            continue;
        }
        const int shift = g > 0 ? -1 : 1;
        bool oneOctave = true;
        for (std::size_t k = i; k < after; ++k) {
            NotatedPitch shifted = pitches[k];
            shifted.octave += shift;
            // An octave is seven steps: a pitch 18 above the treble bottom line drops to 11, one
            // ledger line. At 24 it drops to 17, four lines, and the whole run takes two octaves.
            if (std::abs(signedLedgerLines(shifted, clef)) > 3)
                oneOctave = false;
        }
        const int amount = oneOctave ? 1 : 2;
        for (std::size_t k = i; k < after; ++k)
            directives.push_back({clef, g > 0 ? amount : -amount});
        i = after;
    }
    return directives;
}

} // namespace ClefPlanner
