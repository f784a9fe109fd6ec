/*
 * Converts the cache file's header between a struct and its 64 bytes. Encoding and decoding use
 * the same fixed offsets through the byte helpers, so a change to one must be made in the other.
 * Decoding rejects wrong input step by step and returns a header only when all its checks pass;
 * the frame size is computed separately, with overflow detection.
 */
#include "VideoFrameCacheHeader.h"

#include "VideoFrameCacheBytes.h"
#include "VideoFrameCacheError.h"

using namespace VideoFrameCacheBytes;

// Maps by explicit cases instead of a cast, so an unknown number from a file never becomes an enum
// value without a name.
std::optional<VideoFrameCacheFormat> VideoFrameCacheFormatFromRawValue(std::uint32_t value)
{
    switch (value) {
    case 0:
        return VideoFrameCacheFormat::raw;
    case 1:
        return VideoFrameCacheFormat::jpeg;
    default:
        return std::nullopt;
    }
}

VideoFrameCacheHeader::VideoFrameCacheHeader(std::uint32_t width, std::uint32_t height, std::uint32_t frameCount,
    double frameRate, std::uint32_t bytesPerPixel, VideoFrameCacheFormat format)
    : version(currentVersion)
    , width(width)
    , height(height)
    , frameCount(frameCount)
    , frameRate(frameRate)
    , bytesPerPixel(bytesPerPixel)
    , format(format)
{ }

// A 1920 × 1080 frame with 3 bytes per pixel gives 6220800. Width times height always fits in 64
// bits, but the third factor, which a decoded file may set to any 32-bit value, can still
// overflow.
std::optional<std::size_t> VideoFrameCacheHeader::frameByteSize() const
{
    std::size_t size = 0;
    if (__builtin_mul_overflow(std::size_t(width), std::size_t(height), &size)
        || __builtin_mul_overflow(size, std::size_t(bytesPerPixel), &size))
        return std::nullopt;
    return size;
}

QByteArray VideoFrameCacheHeader::encoded() const
{
    // Starting from zeros is what fills the reserved bytes 36 to 63, which no store below touches.
    QByteArray bytes(byteSize, '\0');
    char *at = bytes.data();
    std::memcpy(at, magic, sizeof magic);
    // The type is spelled out at each store because it decides how many bytes are written; a wider
    // one would spill into the next field.
    store<std::uint32_t>(at + 4, version);
    store<std::uint32_t>(at + 8, width);
    store<std::uint32_t>(at + 12, height);
    store<std::uint32_t>(at + 16, frameCount);
    store<double>(at + 20, frameRate);
    store<std::uint32_t>(at + 28, bytesPerPixel);
    store<std::uint32_t>(at + 32, static_cast<std::uint32_t>(format));
    return bytes;
}

std::optional<VideoFrameCacheHeader> VideoFrameCacheHeader::decode(
    QByteArrayView bytes, TesselError *error, const QString &path)
{
    const QString name = path.isEmpty() ? QStringLiteral("(data)") : path;
    // Must come first: the loads below reach byte 35 and do not check the length themselves.
    if (bytes.size() < qsizetype(byteSize)) {
        VideoFrameCacheError::set(error, VideoFrameCacheError::truncated,
            QStringLiteral("The video frame cache \u201c%1\u201d is damaged: it has %2 bytes, "
                           "fewer than its 64-byte header.")
                .arg(name)
                .arg(bytes.size()));
        return std::nullopt;
    }
    const char *at = bytes.data();
    // Compares exactly four bytes, as the magic has no terminating zero.
    if (std::memcmp(at, magic, sizeof magic) != 0) {
        VideoFrameCacheError::set(error, VideoFrameCacheError::notACacheFile,
            QStringLiteral("\u201c%1\u201d is not a video frame cache file: it does not begin "
                           "with \u201cTVFC\u201d.")
                .arg(name));
        return std::nullopt;
    }
    VideoFrameCacheHeader header;
    header.version = loadU32(at + 4);
    // Checked before the remaining fields are read, since their offsets are those of this version
    // only.
    if (header.version != currentVersion) {
        VideoFrameCacheError::set(error, VideoFrameCacheError::unsupportedVersion,
            QStringLiteral("The video frame cache \u201c%1\u201d has version %2; only version %3 "
                           "can be read.")
                .arg(name)
                .arg(header.version)
                .arg(currentVersion));
        return std::nullopt;
    }
    // Sizes, frame count and rate are taken as they stand, so a caller must still compare them
    // with the length of the data before reading frames.
    header.width = loadU32(at + 8);
    header.height = loadU32(at + 12);
    header.frameCount = loadU32(at + 16);
    header.frameRate = loadF64(at + 20);
    header.bytesPerPixel = loadU32(at + 28);
    const std::uint32_t format = loadU32(at + 32);
    const std::optional<VideoFrameCacheFormat> known = VideoFrameCacheFormatFromRawValue(format);
    // An unknown format is reported as `truncated`, the same code as a short file; only the
    // message tells the two apart.
    if (!known) {
        VideoFrameCacheError::set(error, VideoFrameCacheError::truncated,
            QStringLiteral("The video frame cache \u201c%1\u201d is damaged: its frame format %2 "
                           "is neither raw (0) nor JPEG (1).")
                .arg(name)
                .arg(format));
        return std::nullopt;
    }
    header.format = *known;
    return header;
}
