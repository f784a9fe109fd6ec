#pragma once

#include "VideoFrameCacheHeader.h"

#include <TesselCore/TCByteBlock.h>
#include <TesselCore/TesselError.h>

#include <QtCore/QString>

#include <cstdint>
#include <optional>

/// Reads the frames of a finished frame cache file. The file is held as one block, mapped where
/// that is safe; a reader is immutable and may be shared by threads. Every problem with one frame
/// (an index out of range, a file too short, a bad index entry, an undecodable JPEG) answers that
/// frame with nothing; the reader itself stays usable.
class VideoFrameCacheReader
{
public:
    /// Opens the cache file at `path`: file errors pass through (TCFileErrorDomain), then the
    /// header errors of VideoFrameCacheHeader::decode. Nothing else is checked at opening.
    static std::optional<VideoFrameCacheReader> open(const QString &path, TesselError *error = nullptr);

    /// A reader over bytes already in memory (a whole file's bytes).
    static std::optional<VideoFrameCacheReader> fromBytes(
        TCByteBlock bytes, TesselError *error = nullptr, const QString &path = {});

    const VideoFrameCacheHeader &header() const { return m_header; }
    /// The whole file's bytes.
    const TCByteBlock &mapped() const { return m_mapped; }

    /// The width × height × 3 RGB bytes of frame `index`, or a null block. A raw frame is a slice
    /// of the file's block (no copy); a JPEG frame is decoded on every call. A raw cache whose
    /// bytes per pixel are not 3 answers no frame, since every caller takes the bytes as RGB.
    TCByteBlock frame(std::int64_t index) const;

    /// The index of the frame shown `offsetSeconds` after the clip's start: floor(seconds ×
    /// frameRate), 0 when the rate is not above 0 (or NaN), the time is not finite or the result
    /// is negative; saturated at the largest index; not limited to the frame count.
    std::int64_t frameIndex(double offsetSeconds) const;

    /// The largest cache file a reader opens.
    static constexpr qint64 maximumFileBytes = qint64(64) << 30;

private:
    VideoFrameCacheReader(VideoFrameCacheHeader header, TCByteBlock mapped)
        : m_header(header)
        , m_mapped(std::move(mapped))
    { }

    TCByteBlock rawFrame(std::uint64_t index) const;
    TCByteBlock jpegFrame(std::uint64_t index) const;

    VideoFrameCacheHeader m_header;
    TCByteBlock m_mapped;
};
