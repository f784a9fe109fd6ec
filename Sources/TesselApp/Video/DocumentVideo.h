#pragma once

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <optional>

#include <QtCore/QObject>

class TesselDocument;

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
    TesselDocument &m_document;
    QHash<QString, QString> m_videoCacheGenerationError{};
    std::optional<QString> m_videoRenderError{};
    QSet<QString> m_videoAudioExtractionInProgress{};
    QHash<QString, QString> m_videoAudioExtractionError{};
    QStringList m_videoFileNodeIDsPendingAudioExtractionPrompt{};
    QStringList m_videoFileNodeIDsPendingCacheGeneration{};
};
