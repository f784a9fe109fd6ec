/*
 * Wraps a block of packed RGB bytes in a QImage after checking that its size matches the
 * dimensions exactly.
 */
#include "TesselApp/Video/VideoFrameImage.h"

#include <limits>

std::optional<QImage> VideoFrameImage::fromRGB(const TCByteBlock &rgb, int width, int height)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    const auto expected = std::size_t(width) * std::size_t(height) * 3;
    if (rgb.size() != expected || std::size_t(width) * 3 > std::size_t(std::numeric_limits<int>::max()))
        return std::nullopt;
    // The stride is passed because the rows are unpadded: a width of 5 means 15 bytes, where
    // QImage would otherwise assume 16.
    QImage image(reinterpret_cast<const uchar *>(rgb.data()), width, height, width * 3, QImage::Format_RGB888);
    if (image.isNull())
        return std::nullopt;
    return image;
}
