#pragma once

#include "TesselVideoFileHeader.h"

#include <TesselCore/TesselError.h>

#include <QtCore/QString>

#include <optional>

/// Reading video files with FFmpeg.
class TesselVideoDecode
{
public:
    /// The header of the video file at `path`, read without decoding a frame. Fails with
    /// TesselVideoIOErrorNotReachable when the file cannot be reached, and with
    /// TesselVideoIOErrorNoVideoTrack when FFmpeg cannot read it or it has no video stream
    /// (cover art is not one). Callable from any thread.
    static std::optional<TesselVideoFileHeader> readHeader(const QString &path, TesselError *error = nullptr);
};
