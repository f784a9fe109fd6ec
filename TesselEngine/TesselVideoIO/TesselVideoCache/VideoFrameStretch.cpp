/*
 * Scales one packed RGB picture in a single call that keeps no state. The input goes to swscale
 * directly when its address and stride are aligned, otherwise through an aligned copy. The result
 * always lands in an aligned scratch picture first and is then packed row by row into the caller's
 * buffer.
 */
#include "VideoFrameStretch.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace VideoFrameStretch {

namespace {
struct ScaleContextDeleter
{
    void operator()(SwsContext *context) const { sws_freeContext(context); }
};

// The pointer answered points into `buffer`, so the vector must outlive it and must not be resized
// meanwhile.
std::uint8_t *alignedIn(std::vector<std::uint8_t> &buffer, std::size_t size)
{
    buffer.resize(size + 64);
    std::uint8_t *base = buffer.data();
    // An address 16 past a boundary moves on by 48; the outer remainder turns a step of 64 into 0
    // when the address is already aligned.
    return base + (64 - reinterpret_cast<std::uintptr_t>(base) % 64) % 64;
}
} // namespace

bool stretchRGB(const std::uint8_t *source, int width, int height, std::size_t sourceStride, std::uint8_t *out,
    int outWidth, int outHeight)
{
    // swscale takes strides as int, so a larger one is refused before the casts below.
    if (width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0 || sourceStride > std::size_t(INT_MAX))
        return false;
    const std::unique_ptr<SwsContext, ScaleContextDeleter> scaler(sws_getContext(width, height, AV_PIX_FMT_RGB24,
        outWidth, outHeight, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler)
        return false;

    // swscale's vector code wants 16-byte aligned rows; copy into aligned rows where needed.
    const std::size_t inRow = std::size_t(width) * 3;
    // Rounds up to a multiple of 64: 100 pixels are 300 bytes, and 363 with the low six bits
    // cleared is 320.
    const std::size_t alignedInStride = (inRow + 63) & ~std::size_t(63);
    std::vector<std::uint8_t> inBuffer;
    const std::uint8_t *in = source;
    std::size_t inStride = sourceStride;
    if (reinterpret_cast<std::uintptr_t>(source) % 16 || sourceStride % 16) {
        std::uint8_t *copy = alignedIn(inBuffer, alignedInStride * height);
        for (int y = 0; y < height; ++y)
            std::memcpy(copy + y * alignedInStride, source + y * sourceStride, inRow);
        in = copy;
        inStride = alignedInStride;
    }
    const std::size_t outRow = std::size_t(outWidth) * 3;
    const std::size_t outStride = (outRow + 63) & ~std::size_t(63);
    std::vector<std::uint8_t> outBuffer;
    std::uint8_t *target = alignedIn(outBuffer, outStride * outHeight);

    const std::uint8_t *inPlanes[4] = {in, nullptr, nullptr, nullptr};
    const int inStrides[4] = {int(inStride), 0, 0, 0};
    std::uint8_t *outPlanes[4] = {target, nullptr, nullptr, nullptr};
    const int outStrides[4] = {int(outStride), 0, 0, 0};
    if (sws_scale(scaler.get(), inPlanes, inStrides, 0, height, outPlanes, outStrides) <= 0)
        return false;
    for (int y = 0; y < outHeight; ++y)
        std::memcpy(out + y * outRow, target + y * outStride, outRow);
    return true;
}

} // namespace VideoFrameStretch
