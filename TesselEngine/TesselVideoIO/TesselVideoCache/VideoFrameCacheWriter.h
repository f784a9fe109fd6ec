#pragma once

#include "VideoFrameCacheHeader.h"

#include <TesselCore/TesselError.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <vector>

/// Writing a frame cache whose frames are already in memory.
namespace VideoFrameCacheWriter {

/// Writes `frames` (each width × height × 3 RGB bytes) as a cache file at `destination` through
/// a stream writer. Every frame is checked first: one of another size is `truncated` before
/// anything is created. When an append or the finish fails, the writer is cancelled and the
/// same error reported.
bool write(const std::vector<QByteArray> &frames, std::int64_t width, std::int64_t height, double frameRate,
    VideoFrameCacheFormat format, const QString &destination, TesselError *error = nullptr);

} // namespace VideoFrameCacheWriter
