#pragma once

// The readers behind TesselAudioFileReader; not for use outside this library.

#include "TesselAudioFileReader.h"

/// One way of reading the file's frames.
class TesselAudioFileReader::Source
{
public:
    virtual ~Source() = default;
    virtual std::int64_t frames() const = 0;
    virtual double sampleRate() const = 0;
    virtual int channels() const = 0;
    /// Interleaved frames from `start` into `out` (room for `count` frames); the frames read, −1 on error.
    virtual std::int64_t read(std::int64_t start, std::int64_t count, float *out, TesselError *error) = 0;
};

/// The FFmpeg reader for files libsndfile refuses; `refusal` is libsndfile's error, reported when
/// FFmpeg cannot read the file either.
std::unique_ptr<TesselAudioFileReader::Source> makeFFmpegFileSource(
    const QString &path, const TesselError &refusal, TesselError *error);
