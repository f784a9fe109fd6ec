#pragma once

#include "TesselPlayback/VideoRenderer.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <memory>
#include <optional>
#include <vector>

#include <QtCore/QObject>

class TesselDocument;
class VideoFile;

/// Progress and errors of video imports, preview caches and renders.
class DocumentVideo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QHash<QString, QString> videoCacheGenerationError READ videoCacheGenerationError WRITE
            setVideoCacheGenerationError NOTIFY videoCacheGenerationErrorChanged)
    Q_PROPERTY(std::optional<QString> videoRenderError READ videoRenderError WRITE setVideoRenderError NOTIFY
            videoRenderErrorChanged)
    Q_PROPERTY(QSet<QString> videoAudioExtractionInProgress READ videoAudioExtractionInProgress WRITE
            setVideoAudioExtractionInProgress NOTIFY videoAudioExtractionInProgressChanged)
    Q_PROPERTY(QHash<QString, QString> videoAudioExtractionError READ videoAudioExtractionError WRITE
            setVideoAudioExtractionError NOTIFY videoAudioExtractionErrorChanged)
    Q_PROPERTY(
        QStringList videoFileNodeIDsPendingAudioExtractionPrompt READ videoFileNodeIDsPendingAudioExtractionPrompt WRITE
            setVideoFileNodeIDsPendingAudioExtractionPrompt NOTIFY videoFileNodeIDsPendingAudioExtractionPromptChanged)
    Q_PROPERTY(QStringList videoFileNodeIDsPendingCacheGeneration READ videoFileNodeIDsPendingCacheGeneration WRITE
            setVideoFileNodeIDsPendingCacheGeneration NOTIFY videoFileNodeIDsPendingCacheGenerationChanged)

public:
    explicit DocumentVideo(TesselDocument &document);
    ~DocumentVideo() override;

    const QHash<QString, QString> &videoCacheGenerationError() const { return m_videoCacheGenerationError; }
    void setVideoCacheGenerationError(const QHash<QString, QString> &value)
    {
        if (m_videoCacheGenerationError == value)
            return;
        m_videoCacheGenerationError = value;
        emit videoCacheGenerationErrorChanged();
    }
    const std::optional<QString> &videoRenderError() const { return m_videoRenderError; }
    void setVideoRenderError(const std::optional<QString> &value)
    {
        if (m_videoRenderError == value)
            return;
        m_videoRenderError = value;
        emit videoRenderErrorChanged();
    }
    const QSet<QString> &videoAudioExtractionInProgress() const { return m_videoAudioExtractionInProgress; }
    void setVideoAudioExtractionInProgress(const QSet<QString> &value)
    {
        if (m_videoAudioExtractionInProgress == value)
            return;
        m_videoAudioExtractionInProgress = value;
        emit videoAudioExtractionInProgressChanged();
    }
    const QHash<QString, QString> &videoAudioExtractionError() const { return m_videoAudioExtractionError; }
    void setVideoAudioExtractionError(const QHash<QString, QString> &value)
    {
        if (m_videoAudioExtractionError == value)
            return;
        m_videoAudioExtractionError = value;
        emit videoAudioExtractionErrorChanged();
    }
    const QStringList &videoFileNodeIDsPendingAudioExtractionPrompt() const
    {
        return m_videoFileNodeIDsPendingAudioExtractionPrompt;
    }
    void setVideoFileNodeIDsPendingAudioExtractionPrompt(const QStringList &value)
    {
        if (m_videoFileNodeIDsPendingAudioExtractionPrompt == value)
            return;
        m_videoFileNodeIDsPendingAudioExtractionPrompt = value;
        emit videoFileNodeIDsPendingAudioExtractionPromptChanged();
    }
    const QStringList &videoFileNodeIDsPendingCacheGeneration() const
    {
        return m_videoFileNodeIDsPendingCacheGeneration;
    }
    void setVideoFileNodeIDsPendingCacheGeneration(const QStringList &value)
    {
        if (m_videoFileNodeIDsPendingCacheGeneration == value)
            return;
        m_videoFileNodeIDsPendingCacheGeneration = value;
        emit videoFileNodeIDsPendingCacheGenerationChanged();
    }

    // Preview caches.
    /// Queues a cache for each id of a video file object with a file path, in order, and returns at
    /// once; the caches are made one after another, each with its progress entry.
    void generatePreviewCaches(const QStringList &videoFileNodeIDs);

    // The sound of a video.
    /// Extracts the video's sound into a WAV file beside it ("clip.wav", else the first free
    /// "clip 2.wav", …) and imports that into the pool; returns at once.
    void extractAudioFromVideoFile(const QString &nodeID);
    /// The destination an extraction of `sourcePath` writes: never an existing file.
    static QString freeAudioDestination(const QString &sourcePath);

    // Render to file.
    /// One clip per event of an audible video strip with a linked file, in gathering order.
    std::vector<VideoRenderClip> videoRenderClips();
    /// Starts a render of the video strips into a movie (with the audio-file strips bounced as its
    /// soundtrack when the options ask for it) and returns at once; progress and Cancel in the
    /// list of long tasks, the outcome in the function notice.
    void renderVideoToFile(const VideoRenderOptions &options, const QString &destination);
    /// Where soundtracks are bounced ("~/.cache/Tessel" unless a test says otherwise).
    QString soundtrackFolder;

    QHash<QString, double> videoCacheGenerationProgress;
    std::optional<double> videoRenderProgress;
    QStringList videoFileNodeIDsAskedAfterQuestions;
    QStringList videoFileNodeIDsArriving;
    QStringList videoFileNodeIDsForCacheQuestionAfterAudio;
    bool videoArrivalFlushPending = false;

signals:
    void videoCacheGenerationErrorChanged();
    void videoRenderErrorChanged();
    void videoAudioExtractionInProgressChanged();
    void videoAudioExtractionErrorChanged();
    void videoFileNodeIDsPendingAudioExtractionPromptChanged();
    void videoFileNodeIDsPendingCacheGenerationChanged();

private:
    /// The video file object under the id when it has a non-empty "filePath".
    std::shared_ptr<VideoFile> qualifyingVideo(const QString &id);
    void runPreviewCacheGeneration(QStringList queue);

    TesselDocument &m_document;
    QHash<QString, QString> m_videoCacheGenerationError{};
    std::optional<QString> m_videoRenderError{};
    QSet<QString> m_videoAudioExtractionInProgress{};
    QHash<QString, QString> m_videoAudioExtractionError{};
    QStringList m_videoFileNodeIDsPendingAudioExtractionPrompt{};
    QStringList m_videoFileNodeIDsPendingCacheGeneration{};
};
