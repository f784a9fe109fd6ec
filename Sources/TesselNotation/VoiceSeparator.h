#pragma once

// Voice separation: overlapping notes go to different voices, each voice continues the line of the
// note it follows, and voices are numbered from the top. Never more voices than the overlaps need.

#include "TesselNotation/Fraction.h"

#include <vector>

namespace VoiceSeparator {

struct Span
{
    Fraction start;
    Fraction end;
};

/// One voice number per span, 0 the top voice. spans and frequencies have equal lengths.
std::vector<int> assignVoices(const std::vector<Span> &spans, const std::vector<double> &frequencies);

/// Renumbers 2 to 7 voices so that the voice most often sounding above the others comes first.
std::vector<int> renumberedByPitch(
    const std::vector<int> &voices, const std::vector<Span> &spans, const std::vector<double> &frequencies, int count);

} // namespace VoiceSeparator
