#pragma once

#include <TesselCore/TesselError.h>

#include <QtCore/QString>

/// "TesselVideoIOErrorDomain": the errors of reading a video file's header.
extern const char TesselVideoIOErrorDomain[];

enum TesselVideoIOErrorCode : long long {
    /// The file cannot be reached: "file not reachable (is the volume it's on connected?) — <reason>".
    TesselVideoIOErrorNotReachable = 2,
    /// "no video track found": no video stream; for a file no demuxer opens, followed by " — " and
    /// FFmpeg's reason ("Invalid data found when processing input").
    TesselVideoIOErrorNoVideoTrack = 3,
};

/// "TesselVideoDecodeErrorDomain": failures of FFmpeg while frames are decoded, the errors the
/// decoding platform itself reports. The messages name the file.
extern const char TesselVideoDecodeErrorDomain[];

enum TesselVideoDecodeErrorCode : long long {
    /// FFmpeg could not open a decoder, read a packet or decode a frame.
    TesselVideoDecodeErrorFailed = 1,
    /// The file declares no duration (or one that makes no finite frame count), so its frames
    /// cannot be counted.
    TesselVideoDecodeErrorUnknownDuration = 2,
};

/// Whether the file at `path` can be reached (a stat() succeeds); on failure fills `error` with
/// the code-2 reachability error.
bool TesselVideoCheckReachable(const QString &path, TesselError *error);
