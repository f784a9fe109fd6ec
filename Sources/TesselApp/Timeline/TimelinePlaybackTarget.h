#pragma once

#include <QtCore/QPointer>

#include <functional>

class TesselAudioHost;
class TesselDocument;

/// What the timeline pane needs of playback: the document's run and the audio host's clock. Tests
/// put a fake with a settable clock in its place.
class TimelinePlaybackTarget
{
public:
    virtual ~TimelinePlaybackTarget() = default;

    virtual bool isPlaying() const = 0;
    virtual void startPlayback(double from) = 0;
    virtual void stopPlayback() = 0;
    /// Where the current or last run started.
    virtual double playbackStartTime() const = 0;
    /// The transport clock's playhead.
    virtual double currentTime() const = 0;
    /// The same, interpolated between audio blocks for smooth drawing.
    virtual double interpolatedCurrentTime() const = 0;
    virtual void setVideoPreviewTime(double time) = 0;
    /// Adds an event to the active layer's sequence; false when nothing was made.
    virtual bool tapEventDuringPlayback(double time, double duration) = 0;
};

/// The document's playback on the application's audio host, looked up at each call (the host may
/// come after the window). Without a host nothing starts and the clock reads 0.
class DocumentPlaybackTarget : public TimelinePlaybackTarget
{
public:
    DocumentPlaybackTarget(TesselDocument &document, std::function<TesselAudioHost *()> host);

    bool isPlaying() const override;
    void startPlayback(double from) override;
    void stopPlayback() override;
    double playbackStartTime() const override;
    double currentTime() const override;
    double interpolatedCurrentTime() const override;
    void setVideoPreviewTime(double time) override;
    bool tapEventDuringPlayback(double time, double duration) override;

private:
    QPointer<TesselDocument> m_document;
    std::function<TesselAudioHost *()> m_host;
};
