#pragma once

#include <QtCore/QString>

#include <optional>

/// Why a video's sound could not be extracted.
class VideoAudioExtractorError
{
public:
    enum class Kind { readerSetupFailed, writerSetupFailed, extractionFailed, noAudioTrack, unreadableAudioFormat };

    VideoAudioExtractorError(Kind kind, QString text = {})
        : m_kind(kind)
        , m_text(std::move(text))
    { }
    Kind kind() const { return m_kind; }
    const QString &text() const { return m_text; }
    /// What the user reads under the video's id.
    QString message() const;
    friend bool operator==(const VideoAudioExtractorError &, const VideoAudioExtractorError &) = default;

private:
    Kind m_kind;
    QString m_text;
};

/// Writes the first sound track of a video as 16-bit interleaved WAV at the track's own rate and
/// channel count (nothing resampled or remixed), streamed packet by packet. The file is written
/// as "<destination>.partial" and renamed into place on success; the destination is never
/// deleted, and a failure leaves it as it was.
namespace VideoAudioExtractor {

/// The source path with its extension replaced by "wav" (added when it has none).
QString audioURL(const QString &sourcePath);

/// Synchronous; run it off the main thread. Nothing on success.
std::optional<VideoAudioExtractorError> extractAudio(const QString &sourcePath, const QString &destination);

} // namespace VideoAudioExtractor
