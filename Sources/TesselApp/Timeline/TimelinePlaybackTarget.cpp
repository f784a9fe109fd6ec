/*
 * Forwards the timeline's playback calls to the document's playback and canvas, and reads the
 * clock from the audio host. Starting and stopping need both document and host, the clock only the
 * host, and the other calls only the document.
 */
#include "TesselApp/Timeline/TimelinePlaybackTarget.h"

#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselPlayback/TesselAudioHost.h"

// The document is held by a QPointer, so calls made after its destruction fall back to 0, false or
// nothing. An empty `host` function counts as no host.
DocumentPlaybackTarget::DocumentPlaybackTarget(TesselDocument &document, std::function<TesselAudioHost *()> host)
    : m_document(&document)
    , m_host(std::move(host))
{ }

bool DocumentPlaybackTarget::isPlaying() const
{
    // While the stream or Csound starts, the transport's Stop gives the start up.
    return m_document && (m_document->playback().isPlaying() || m_document->playback().isStarting());
}

void DocumentPlaybackTarget::startPlayback(double from)
{
    // The host is looked up once per call, so the pointer tested is the one used.
    if (TesselAudioHost *host = m_host ? m_host() : nullptr; m_document && host)
        m_document->playback().startPlayback(*host, from);
}

void DocumentPlaybackTarget::stopPlayback()
{
    if (TesselAudioHost *host = m_host ? m_host() : nullptr; m_document && host)
        m_document->playback().stopPlayback(*host);
}

double DocumentPlaybackTarget::playbackStartTime() const
{
    return m_document ? m_document->playback().playbackStartTime : 0;
}

double DocumentPlaybackTarget::currentTime() const
{
    const TesselAudioHost *host = m_host ? m_host() : nullptr;
    return host ? host->currentTime() : 0;
}

double DocumentPlaybackTarget::interpolatedCurrentTime() const
{
    const TesselAudioHost *host = m_host ? m_host() : nullptr;
    return host ? host->interpolatedCurrentTime() : 0;
}

void DocumentPlaybackTarget::setVideoPreviewTime(double time)
{
    if (m_document)
        m_document->playback().setVideoPreviewTime(time);
}

bool DocumentPlaybackTarget::tapEventDuringPlayback(double time, double duration)
{
    // False also when the document is gone, which the caller cannot tell from a tap that made
    // nothing.
    return m_document && m_document->canvas().tapEventDuringPlayback(time, duration);
}
