#pragma once

#include <QtCore/QString>

#include <functional>
#include <optional>
#include <vector>

/// The codecs of a movie render; all are written into QuickTime movies (".mov").
enum class VideoRenderFormat { h264, hevc, proRes422 };

namespace VideoRenderFormats {
/// "h264", "hevc", "proRes422".
QString rawValue(VideoRenderFormat format);
/// Only an exact raw value gives a format.
std::optional<VideoRenderFormat> fromRawValue(const QString &raw);
/// "H.264", "HEVC", "ProRes 422".
QString label(VideoRenderFormat format);
/// "mov".
QString fileExtension(VideoRenderFormat format);
} // namespace VideoRenderFormats

struct VideoRenderOptions
{
    int width = 1920;
    int height = 1080;
    double frameRate = 30;
    VideoRenderFormat format = VideoRenderFormat::h264;
    double backgroundRed = 0;
    double backgroundGreen = 0;
    double backgroundBlue = 0;
    /// Read by the caller only: the renderer adds sound exactly when it is given a soundtrack.
    bool includeAudio = true;
};

/// One timed piece of a source movie to composite; only the opacity animates.
struct VideoRenderClip
{
    QString filePath;
    double time = 0;
    double duration = 0;
    double sourceOffset = 0;
    double opacity = 100;
    int zOrder = 0;
    double sourceX = 0;
    double sourceY = 0;
    double sizeX = 100;
    double sizeY = 100;
    double targetX = 0;
    double targetY = 0;
    double zoom = 100;
    std::optional<std::vector<double>> opacityEnvelope;

    /// The envelope's value (clamped to 0…100, NaN as 0) when it has two values or more, else the
    /// plain opacity, unclamped.
    double opacityAt(double time) const;
    friend bool operator==(const VideoRenderClip &, const VideoRenderClip &) = default;
};

class VideoRendererError
{
public:
    enum class Kind { writerSetupFailed, renderFailed, nothingToRender, pixelBufferPoolUnavailable, cancelled };
    VideoRendererError(Kind kind, QString text = {})
        : m_kind(kind)
        , m_text(std::move(text))
    { }
    Kind kind() const { return m_kind; }
    const QString &text() const { return m_text; }
    /// What the user reads.
    QString message() const;
    friend bool operator==(const VideoRendererError &, const VideoRendererError &) = default;

private:
    Kind m_kind;
    QString m_text;
};

/// Renders clips offline into a QuickTime movie, frame by frame, with an optional stereo AAC
/// soundtrack from an audio file. The same geometry and opacity rule as the live preview, but the
/// pictures are decoded from the video files at exact times. Runs on the calling thread (never the
/// main one); the callbacks are called there. The movie is written as "<path>.partial" and
/// renamed into place when finished: a cancel or a failure leaves an older movie untouched.
namespace VideoRenderer {

struct Result
{
    std::optional<VideoRendererError> error;
    /// A soundtrack was read into the movie.
    bool hasAudio = false;
};

Result render(const std::vector<VideoRenderClip> &clips, double duration, const VideoRenderOptions &options,
    const QString &path, const std::optional<QString> &audioFile, const std::function<void(double)> &progress = {},
    const std::function<void()> &finishing = {}, const std::function<bool()> &isCancelled = {});

/// The FFmpeg encoder looked up for a format ("libx264", "libx265", "prores_ks").
QString encoderName(VideoRenderFormat format);
/// Replaces the encoder names looked up (tests of a missing encoder); none restores them.
void setEncoderNameOverride(std::optional<QString> name);

} // namespace VideoRenderer
