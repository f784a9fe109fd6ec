#pragma once

/// What a video file holds, as the application needs it before playing the file or building its
/// frame cache. Immutable.
class TesselVideoFileHeader
{
public:
    TesselVideoFileHeader(double duration, double frameRate, long long width, long long height, bool hasAudioTrack)
        : m_duration(duration)
        , m_frameRate(frameRate)
        , m_width(width)
        , m_height(height)
        , m_hasAudioTrack(hasAudioTrack)
    { }

    /// Seconds of the whole file; 0 when the file declares none.
    double duration() const { return m_duration; }
    /// The first video track's nominal frame rate; 0 when the file declares none.
    double frameRate() const { return m_frameRate; }
    /// Displayed width in pixels: pixel aspect applied, turned upright by the display matrix.
    long long width() const { return m_width; }
    /// Displayed height in pixels, upright.
    long long height() const { return m_height; }
    /// Whether the file has at least one audio stream.
    bool hasAudioTrack() const { return m_hasAudioTrack; }

private:
    double m_duration;
    double m_frameRate;
    long long m_width;
    long long m_height;
    bool m_hasAudioTrack;
};
