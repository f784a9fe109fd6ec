#pragma once

#include "VideoFrameCacheHeader.h"

#include <TesselCore/TesselError.h>

#include <QtCore/QString>

#include <cstdint>
#include <functional>

class TesselVideoFrameSource;

/// Building the frame cache of a video.
namespace VideoFrameCacheGenerator {

/// Called after each frame with the fraction done, (i + 1) / N.
using Progress = std::function<void(double fraction)>;

/// Builds the cache of the video at `sourcePath` at `destination`, synchronously on the calling
/// thread. The rate is the first video track's nominal one when above 0, else 24; the cache has
/// ceil(rate × duration) frames, frame i being the picture shown at i / rate seconds, upright and
/// fitted inside targetWidth × targetHeight (the first frame's real size becomes the cache's).
/// Fails with VideoFrameCacheGeneratorError::noVideoTrack when the file has no video track, with
/// TesselVideoDecodeErrorDomain errors when decoding fails or the duration is unknown, and with
/// the writer's errors. Any failure leaves an older destination as it was and no partial file.
bool generate(const QString &sourcePath, std::int64_t targetWidth, std::int64_t targetHeight,
    const QString &destination, VideoFrameCacheFormat format, const Progress &progress = {},
    TesselError *error = nullptr);

/// The same from an open frame source; `sourceName` names the video in messages.
bool generate(TesselVideoFrameSource &source, const QString &sourceName, std::int64_t targetWidth,
    std::int64_t targetHeight, const QString &destination, VideoFrameCacheFormat format, const Progress &progress = {},
    TesselError *error = nullptr);

} // namespace VideoFrameCacheGenerator
