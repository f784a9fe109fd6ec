#pragma once

#include <TesselCore/TCByteBlock.h>

#include <QtGui/QImage>

#include <optional>

/// A preview-cache frame as an image, made over its packed RGB bytes without copying them.
namespace VideoFrameImage {

/// None when a side is not positive or the byte count is not exactly width × height × 3. The image
/// reads `rgb`'s bytes in place: keep the block alive while the image is used.
std::optional<QImage> fromRGB(const TCByteBlock &rgb, int width, int height);

} // namespace VideoFrameImage
