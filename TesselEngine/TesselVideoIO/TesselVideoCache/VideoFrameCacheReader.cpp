/*
 * Opens a frame cache, decodes its header once and then finds single frames by position in the
 * held bytes. Raw frames are located by arithmetic alone, JPEG frames through the offset table
 * behind the header. Since only the header is examined at opening, each frame lookup checks its
 * own range against the block before reading from it.
 */
#include "VideoFrameCacheReader.h"

#include "VideoFrameCacheBytes.h"
#include "VideoFrameJPEG.h"

#include <cmath>
#include <limits>

std::optional<VideoFrameCacheReader> VideoFrameCacheReader::open(const QString &path, TesselError *error)
{
    TCByteBlock bytes = TCMapRegularFile(path, maximumFileBytes, error);
    if (bytes.isNull())
        return std::nullopt;
    return fromBytes(std::move(bytes), error, path);
}

std::optional<VideoFrameCacheReader> VideoFrameCacheReader::fromBytes(
    TCByteBlock bytes, TesselError *error, const QString &path)
{
    // A null block becomes one of zero bytes, so it goes through the same header decoding and
    // error reporting as other input.
    if (bytes.isNull())
        bytes = TCByteBlock::copy("", 0);
    const std::optional<VideoFrameCacheHeader> header = VideoFrameCacheHeader::decode(bytes.view(), error, path);
    if (!header)
        return std::nullopt;
    // The block is moved only now, because decode reads it through a view.
    return VideoFrameCacheReader(*header, std::move(bytes));
}

TCByteBlock VideoFrameCacheReader::frame(std::int64_t index) const
{
    // The range check comes before the casts to unsigned, which would turn -1 into a huge index.
    if (index < 0 || index >= std::int64_t(m_header.frameCount))
        return {};
    return m_header.format == VideoFrameCacheFormat::raw ? rawFrame(std::uint64_t(index))
                                                         : jpegFrame(std::uint64_t(index));
}

TCByteBlock VideoFrameCacheReader::rawFrame(std::uint64_t index) const
{
    if (m_header.bytesPerPixel != 3)
        return {};
    const std::optional<std::size_t> frameSize = m_header.frameByteSize();
    std::uint64_t start = 0, end = 0;
    // Frames lie back to back after the header: with 4 × 2 pixels a frame has 24 bytes, and frame
    // 2 starts 48 bytes past the header. Index and size come from file data, so each step is
    // checked for overflow before the end is compared with the block.
    if (!frameSize || __builtin_mul_overflow(index, std::uint64_t(*frameSize), &start)
        || __builtin_add_overflow(start, std::uint64_t(VideoFrameCacheHeader::byteSize), &start)
        || __builtin_add_overflow(start, std::uint64_t(*frameSize), &end) || end > m_mapped.size())
        return {};
    return m_mapped.slice(std::size_t(start), *frameSize);
}

TCByteBlock VideoFrameCacheReader::jpegFrame(std::uint64_t index) const
{
    // index < frameCount < 2^32, so the entry's position cannot overflow.
    const std::uint64_t entry = VideoFrameCacheHeader::byteSize + VideoFrameCacheHeader::jpegOffsetEntrySize * index;
    if (entry + VideoFrameCacheHeader::jpegOffsetEntrySize > m_mapped.size())
        return {};
    const std::int64_t offset = VideoFrameCacheBytes::loadI64(m_mapped.data() + entry);
    // An index entry holds an 8-byte offset followed by a 4-byte size.
    const std::int32_t size = VideoFrameCacheBytes::loadI32(m_mapped.data() + entry + 8);
    std::int64_t end = 0;
    if (offset < 0 || size < 0 || __builtin_add_overflow(offset, std::int64_t(size), &end)
        || std::uint64_t(end) > m_mapped.size())
        return {};
    // An entry never written (offset 0, size 0) is an empty image, which decodes to nothing.
    const QByteArrayView jpeg(m_mapped.data() + offset, size);
    // The header's dimensions are passed on, so the result has the declared size even if the JPEG
    // itself differs.
    std::optional<QByteArray> rgb = VideoFrameJPEG::decode(jpeg, m_header.width, m_header.height);
    if (!rgb)
        return {};
    return TCByteBlock::fromByteArray(std::move(*rgb));
}

std::int64_t VideoFrameCacheReader::frameIndex(double offsetSeconds) const
{
    const double rate = m_header.frameRate;
    // Written as a negation so that a NaN rate also ends here.
    if (!(rate > 0) || !std::isfinite(offsetSeconds))
        return 0;
    // At 25 frames per second, 1.5 s gives 37.5 and so frame 37.
    const double index = std::floor(offsetSeconds * rate);
    if (!(index > 0))
        return 0; // negative, zero, or NaN (an infinite rate times 0 s)
    // 2^63 is the first double above the largest index.
    if (index >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(index);
}
