#pragma once

// Stretching packed RGB pictures to another size with libswscale; not for use outside this library.

#include <cstddef>
#include <cstdint>

namespace VideoFrameStretch {

/// Draws the `width` × `height` RGB picture at `source` (rows `sourceStride` bytes apart) scaled
/// into the full `outWidth` × `outHeight` picture at `out` (rows without padding). False when
/// swscale cannot scale between these sizes.
bool stretchRGB(const std::uint8_t *source, int width, int height, std::size_t sourceStride, std::uint8_t *out,
    int outWidth, int outHeight);

} // namespace VideoFrameStretch
