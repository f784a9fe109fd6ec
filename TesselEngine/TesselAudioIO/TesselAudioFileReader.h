#pragma once

#include "TesselAudioIOError.h"

#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <vector>

/// Random access to the frames of an audio file, planar 32-bit float at the file's own rate, exact
/// to the frame. libsndfile reads what it can; FFmpeg decodes the rest forward from the last read.
/// One reader is used by one thread at a time.
class TesselAudioFileReader
{
public:
    ~TesselAudioFileReader();
    TesselAudioFileReader(const TesselAudioFileReader &) = delete;
    TesselAudioFileReader &operator=(const TesselAudioFileReader &) = delete;

    /// Null with `error` set when the file cannot be reached or neither reader takes it.
    static std::unique_ptr<TesselAudioFileReader> open(const QString &path, TesselError *error = nullptr);

    const QString &path() const { return m_path; }
    std::int64_t frames() const { return m_frames; }
    double sampleRate() const { return m_sampleRate; }
    int channels() const { return m_channels; }

    /// Up to `count` frames from `start` into `planes` (one vector per channel, resized to the frames
    /// read: fewer at the file's end). False with `error` set when reading fails.
    bool read(
        std::int64_t start, std::int64_t count, std::vector<std::vector<float>> &planes, TesselError *error = nullptr);

    class Source;

private:
    explicit TesselAudioFileReader(QString path, std::unique_ptr<Source> source);

    QString m_path;
    std::unique_ptr<Source> m_source;
    std::int64_t m_frames = 0;
    double m_sampleRate = 0;
    int m_channels = 0;
    std::vector<float> m_interleaved;
};
