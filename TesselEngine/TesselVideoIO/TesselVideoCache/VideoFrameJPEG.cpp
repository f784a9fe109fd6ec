/*
 * Converts between packed RGB pixels and JPEG images with TurboJPEG. Handles are costly to set up
 * and not for concurrent use, so the free functions keep one per thread, while a stream writer
 * owns its encoder. Encoding reuses one growing output buffer. Decoding reads the image's own size
 * first and stretches the picture when that differs from the size asked for, so a successful
 * decode has exactly the requested dimensions.
 */
#include "VideoFrameJPEG.h"

#include "VideoFrameStretch.h"

#include <turbojpeg.h>

#include <climits>

namespace {
constexpr int jpegQuality = 80;

// One decompressor per thread, made on first use and destroyed when the thread ends. A failed
// decode can leave the decompressor mid-image, refusing every later call, so it is replaced.
class ThreadDecompressor
{
public:
    ThreadDecompressor()
        : m_handle(tjInitDecompress())
    { }
    ~ThreadDecompressor()
    {
        if (m_handle)
            tjDestroy(m_handle);
    }
    // A copy would destroy the same handle twice.
    ThreadDecompressor(const ThreadDecompressor &) = delete;
    ThreadDecompressor &operator=(const ThreadDecompressor &) = delete;
    tjhandle handle() const { return m_handle; }
    void replace()
    {
        if (m_handle)
            tjDestroy(m_handle);
        // This can fail and leave a null handle, so decode tests the handle on each call and tries
        // once more to make one.
        m_handle = tjInitDecompress();
    }

private:
    tjhandle m_handle;
};

// Gives the RGB size of a picture, 6,220,800 bytes for 1920 × 1080, and refuses empty or oversized
// ones. Sides are held to INT_MAX because TurboJPEG takes them as int; dividing the size by 3
// again reveals a wrapped product.
bool pictureBytes(std::uint64_t width, std::uint64_t height, std::size_t *bytes)
{
    const std::uint64_t size = width * height * 3; // both below 2^32, so only the factor 3 can overflow
    if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX || size / 3 != width * height
        || size > VideoFrameJPEG::maximumPictureBytes)
        return false;
    *bytes = static_cast<std::size_t>(size);
    return true;
}
} // namespace

VideoFrameJPEGEncoder::VideoFrameJPEGEncoder()
    : m_handle(tjInitCompress())
{ }

VideoFrameJPEGEncoder::~VideoFrameJPEGEncoder()
{
    if (m_buffer)
        tjFree(m_buffer);
    if (m_handle)
        tjDestroy(m_handle);
}

// The returned view points into m_buffer: it is valid until the next encode or the end of the
// encoder, so a caller that keeps the data must copy it. An empty view means failure.
QByteArrayView VideoFrameJPEGEncoder::encode(QByteArrayView rgb, int width, int height)
{
    if (!m_handle || width <= 0 || height <= 0)
        return {};
    std::size_t expected = 0;
    // The row length of width × 3 is passed to TurboJPEG as an int, so it needs its own limit
    // besides the total.
    if (__builtin_mul_overflow(std::size_t(width), std::size_t(height), &expected)
        || __builtin_mul_overflow(expected, std::size_t(3), &expected) || std::size_t(rgb.size()) != expected
        || std::size_t(width) * 3 > std::size_t(INT_MAX))
        return {};
    // A buffer of the worst-case size lets TurboJPEG write without reallocating it.
    const unsigned long needed = tjBufSize(width, height, TJSAMP_420);
    // tjBufSize reports an error as -1 converted to unsigned.
    if (needed == static_cast<unsigned long>(-1))
        return {};
    // The buffer only grows, so a smaller picture reuses the one already there.
    if (needed > m_capacity) {
        if (m_buffer)
            tjFree(m_buffer);
        m_buffer = tjAlloc(static_cast<int>(std::min<unsigned long>(needed, INT_MAX)));
        m_capacity = m_buffer ? std::min<unsigned long>(needed, INT_MAX) : 0;
        // tjAlloc takes an int, so the request is capped at INT_MAX. A capped buffer could be too
        // short for the worst case, which TJFLAG_NOREALLOC does not permit.
        if (!m_buffer || m_capacity < needed)
            return {};
    }
    // The size goes in as the buffer's capacity and comes back as the length of the JPEG.
    unsigned long size = m_capacity;
    unsigned char *out = m_buffer;
    if (tjCompress2(m_handle, reinterpret_cast<const unsigned char *>(rgb.data()), width, width * 3, height, TJPF_RGB,
            &out, &size, TJSAMP_420, jpegQuality, TJFLAG_NOREALLOC)
        != 0)
        return {};
    return QByteArrayView(reinterpret_cast<const char *>(out), static_cast<qsizetype>(size));
}

namespace VideoFrameJPEG {

std::optional<QByteArray> encode(QByteArrayView rgb, int width, int height)
{
    thread_local VideoFrameJPEGEncoder encoder;
    const QByteArrayView data = encoder.encode(rgb, width, height);
    if (data.isEmpty())
        return std::nullopt;
    // Copied, because this thread's next encode overwrites the buffer.
    return data.toByteArray();
}

static std::optional<QByteArray> decodeWith(
    tjhandle handle, QByteArrayView jpeg, std::uint32_t width, std::uint32_t height, std::size_t bytes)
{
    const auto *data = reinterpret_cast<const unsigned char *>(jpeg.data());
    const auto size = static_cast<unsigned long>(jpeg.size());
    int imageWidth = 0, imageHeight = 0, subsampling = 0, colorSpace = 0;
    // The header is read first, so the image's own size passes the limit before memory is
    // allocated for it.
    if (tjDecompressHeader3(handle, data, size, &imageWidth, &imageHeight, &subsampling, &colorSpace) != 0)
        return std::nullopt;
    std::size_t imageBytes = 0;
    if (imageWidth <= 0 || imageHeight <= 0
        || !pictureBytes(std::uint64_t(imageWidth), std::uint64_t(imageHeight), &imageBytes))
        return std::nullopt;

    // Damaged data that TurboJPEG only warns about (a cut-off scan) is refused, not shown half grey.
    constexpr int flags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
    // Leaving the bytes uninitialized is fine because the frame is returned only after a decode or
    // stretch has succeeded.
    QByteArray frame(static_cast<qsizetype>(bytes), Qt::Uninitialized);
    // When the sizes agree, the pixels go straight into the result without a second buffer.
    if (std::uint32_t(imageWidth) == width && std::uint32_t(imageHeight) == height) {
        if (tjDecompress2(handle, data, size, reinterpret_cast<unsigned char *>(frame.data()), imageWidth,
                imageWidth * 3, imageHeight, TJPF_RGB, flags)
            != 0)
            return std::nullopt;
        return frame;
    }
    // For a 320 × 180 image in a 640 × 360 cache, 172,800 bytes are decoded here and then
    // stretched into the frame's 691,200.
    QByteArray image(static_cast<qsizetype>(imageBytes), Qt::Uninitialized);
    if (tjDecompress2(handle, data, size, reinterpret_cast<unsigned char *>(image.data()), imageWidth, imageWidth * 3,
            imageHeight, TJPF_RGB, flags)
        != 0)
        return std::nullopt;
    if (!VideoFrameStretch::stretchRGB(reinterpret_cast<const std::uint8_t *>(image.constData()), imageWidth,
            imageHeight, std::size_t(imageWidth) * 3, reinterpret_cast<std::uint8_t *>(frame.data()), int(width),
            int(height)))
        return std::nullopt;
    return frame;
}

std::optional<QByteArray> decode(QByteArrayView jpeg, std::uint32_t width, std::uint32_t height)
{
    std::size_t bytes = 0;
    // pictureBytes also holds the requested sides to INT_MAX, which the int casts in decodeWith
    // rely on.
    if (jpeg.isEmpty() || std::uint64_t(jpeg.size()) > ULONG_MAX || !pictureBytes(width, height, &bytes))
        return std::nullopt;
    thread_local ThreadDecompressor decompressor;
    if (!decompressor.handle())
        decompressor.replace();
    if (!decompressor.handle())
        return std::nullopt;
    std::optional<QByteArray> frame = decodeWith(decompressor.handle(), jpeg, width, height, bytes);
    // Every failure replaces the handle, whatever its cause, so one bad image does not affect the
    // next decode on this thread.
    if (!frame)
        decompressor.replace();
    return frame;
}

} // namespace VideoFrameJPEG
