#pragma once

#include "VideoFrameCacheHeader.h"

#include <QtCore/QString>

#include <cstdint>

/// A frame size in pixels.
struct VideoFrameCacheDimensions
{
    std::int64_t width = 0;
    std::int64_t height = 0;
    friend bool operator==(const VideoFrameCacheDimensions &, const VideoFrameCacheDimensions &) = default;
};

/// Where a video's frame cache goes, how large it will be and what frame size to use. Pure functions.
namespace VideoFrameCachePlanning {

/// The extension of frame cache files, "tesselpreview".
inline constexpr char fileExtension[] = "tesselpreview";

/// `localDirectory`/`objectID`.tesselpreview when both are given and the id is a plain file name;
/// otherwise, also for an id that is empty, ".", ".." or holds "/" or NUL (it would lead out of
/// the folder), the source path with its extension replaced by ".tesselpreview", beside the video.
QString cacheURL(const QString &sourcePath, const QString &localDirectory = {}, const QString &objectID = {});

/// The size of the cache of a source: frames = max(0, ceil(duration × rate)); B = width × height
/// × 3 × frames; raw 64 + B, JPEG 64 + 12 × frames + B / 10 (an assumed tenth of the raw size).
/// Saturates instead of overflowing.
std::int64_t estimatedByteSize(double sourceDuration, double sourceFrameRate, std::int64_t targetWidth,
    std::int64_t targetHeight, VideoFrameCacheFormat format);

/// The size of a cache of that geometry: B = width × height × bytesPerPixel × frameCount; raw
/// 64 + B, JPEG 64 + 12 × frameCount + B / 10. Saturates instead of overflowing.
std::int64_t estimatedByteSize(std::int64_t width, std::int64_t height, std::int64_t frameCount,
    std::int64_t bytesPerPixel, VideoFrameCacheFormat format);

/// The cache frame size for a source at most `maxWidth` wide: (0, 0) for maxWidth ≤ 0;
/// (maxWidth, maxWidth) when a source side is ≤ 0; otherwise w = min(source width, maxWidth) and
/// h = source height × w / source width rounded half away from zero, then w rounded down to even
/// and h to 2 when ≤ 2, else rounded down to even.
VideoFrameCacheDimensions targetDimensions(std::int64_t sourceWidth, std::int64_t sourceHeight, std::int64_t maxWidth);

} // namespace VideoFrameCachePlanning
