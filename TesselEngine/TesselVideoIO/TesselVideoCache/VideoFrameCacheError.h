#pragma once

#include <TesselCore/TesselError.h>

#include <QtCore/QString>

/// Errors of the frame cache file format, its reader and its writers, in the domain
/// "VideoFrameCacheError". File-system failures are not among them: they pass through in
/// TCFileErrorDomain() with the errno value as code.
namespace VideoFrameCacheError {

inline constexpr char domain[] = "VideoFrameCacheError";

enum Code : long long {
    unsupportedVersion = 1, ///< the header's version is not 2; the message names the version read
    notACacheFile = 2, ///< the file does not begin with "TVFC"
    truncated = 3, ///< too short, an unknown format, a wrong-sized frame, or no partial file
    frameIndexOutOfRange = 4, ///< a frame appended past the declared frame count
    encodingFailed = 5, ///< a frame could not be encoded as JPEG
    decodingFailed = 6, ///< a frame could not be decoded
};

/// Stores an error of this domain into an optional out-parameter.
void set(TesselError *error, Code code, const QString &message);

/// Whether `error` is this domain's `code`.
bool is(const TesselError &error, Code code);

} // namespace VideoFrameCacheError

/// Errors of building a frame cache from a video, in the domain "VideoFrameCacheGeneratorError".
namespace VideoFrameCacheGeneratorError {

inline constexpr char domain[] = "VideoFrameCacheGeneratorError";

enum Code : long long {
    noVideoTrack = 1, ///< the file has no video track, or FFmpeg cannot read it
    couldNotCreateBitmapContext = 2, ///< a decoded frame could not be drawn at the cache's size
};

void set(TesselError *error, Code code, const QString &message);
bool is(const TesselError &error, Code code);

} // namespace VideoFrameCacheGeneratorError
