#pragma once

#include "TesselCore/TCByteBlock.h"

#include <cstdint>
#include <span>

/// What the spectral editor draws instead of the plane itself: only each column's peaks, or every
/// column scaled to a common peak. The session's planes are never touched; a trailing partial
/// column is left as it is.
namespace FFTDisplayTransforms {

TCByteBlock peaksOnly(const TCByteBlock &plane, std::int64_t binCount);
TCByteBlock normalisedColumns(const TCByteBlock &plane, std::int64_t binCount, float peak);
/// The same on a plane of one's own, without a copy.
void normaliseColumns(std::span<float> values, std::int64_t binCount, float peak);

} // namespace FFTDisplayTransforms
