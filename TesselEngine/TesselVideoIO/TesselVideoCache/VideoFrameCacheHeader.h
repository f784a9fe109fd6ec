#pragma once

#include <TesselCore/TesselError.h>

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <optional>

/// How the frames of a cache file are stored.
enum class VideoFrameCacheFormat : std::uint32_t {
    raw = 0, ///< width × height × 3 RGB bytes per frame, back to back after the header
    jpeg = 1, ///< one JPEG image per frame, found through an index after the header
};

/// The format of a raw header value; nothing for values other than 0 and 1.
std::optional<VideoFrameCacheFormat> VideoFrameCacheFormatFromRawValue(std::uint32_t value);

/// The 64-byte header of a "TVFC" frame cache file. All fields are little-endian:
///
///   0 magic "TVFC" | 4 version u32 | 8 width u32 | 12 height u32 | 16 frameCount u32 |
///   20 frameRate f64 (not 8-byte aligned) | 28 bytesPerPixel u32 | 32 format u32 | 36 28 zero bytes
///
/// Raw frames follow at 64 + i × frameByteSize. A JPEG file holds frameCount index entries of an
/// i64 offset and an i32 size at 64 + 12 × i, then the JPEG data from 64 + 12 × frameCount.
struct VideoFrameCacheHeader
{
    static constexpr char magic[4] = {'T', 'V', 'F', 'C'};
    static constexpr std::uint32_t currentVersion = 2;
    static constexpr std::size_t byteSize = 64;
    static constexpr std::size_t jpegOffsetEntrySize = 12;

    std::uint32_t version = currentVersion;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t frameCount = 0;
    double frameRate = 0;
    std::uint32_t bytesPerPixel = 3;
    VideoFrameCacheFormat format = VideoFrameCacheFormat::raw;

    VideoFrameCacheHeader() = default;
    /// A header of the current version.
    VideoFrameCacheHeader(std::uint32_t width, std::uint32_t height, std::uint32_t frameCount, double frameRate,
        std::uint32_t bytesPerPixel, VideoFrameCacheFormat format);

    /// width × height × bytesPerPixel; nothing when that does not fit a machine-size integer.
    std::optional<std::size_t> frameByteSize() const;

    /// The 64 header bytes.
    QByteArray encoded() const;

    /// The header at the start of `bytes` (a whole file's bytes), checked in this order: fewer than
    /// 64 bytes is `truncated`, another magic `notACacheFile`, a version other than 2
    /// `unsupportedVersion`, a format other than 0 or 1 `truncated`. The reserved bytes, the
    /// bytes per pixel and the size fields against the data length are not checked. `path` only
    /// names the file in the messages.
    static std::optional<VideoFrameCacheHeader> decode(
        QByteArrayView bytes, TesselError *error = nullptr, const QString &path = {});

    /// All seven fields equal.
    friend bool operator==(const VideoFrameCacheHeader &, const VideoFrameCacheHeader &) = default;
};
