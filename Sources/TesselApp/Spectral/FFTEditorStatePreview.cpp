/*
 * Connects the editor to the preview engine and decides what it plays. observeEngine mirrors the
 * engine's playing state into the editor, and togglePlay starts playback from playbackPlan or
 * stops it. A non-empty selection is played solo, optionally looped; otherwise playback begins at
 * m_startTime. Without an engine, gain changes are still stored and the play command does nothing.
 */
#include "TesselApp/Spectral/FFTEditorState.h"
#include "TesselApp/Spectral/FFTPreviewEngine.h"

#include <QtCore/QPointer>

void FFTEditorState::setPreviewGain(float v)
{
    assign(m_previewGain, v, &FFTEditorState::previewGainChanged);
    if (m_engine)
        m_engine->setGain(appliedPreviewGain());
}

void FFTEditorState::observeEngine()
{
    // Old connections go first, so a replaced engine can no longer change the playing state and
    // repeated calls do not stack handlers.
    for (const auto &connection : m_engineObservations)
        disconnect(connection);
    m_engineObservations.clear();
    if (!m_engine)
        return;
    m_engine->setGain(appliedPreviewGain());
    FFTPreviewEngine *engine = m_engine.get();
    m_engineObservations.push_back(connect(
        engine, &FFTPreviewEngine::isPlayingChanged, this, [this, engine] { setIsPlaying(engine->isPlaying()); }));
    // The signal reports later changes only, so the present state is copied once here.
    setIsPlaying(engine->isPlaying());
}

double FFTEditorState::frameTime(std::int64_t frame) const
{
    const auto &shape = m_session->shape();
    if (!(shape.sampleRate > 0))
        return 0;
    const double hop = static_cast<double>(shape.hopSize);
    // Places a frame at the start of a hop-wide slot centred in its window. With an FFT of 1024, a
    // hop of 256 and 48000 Hz, frame 0 starts at 384 / 48000 = 0.008 s.
    return (static_cast<double>(frame) * hop + (static_cast<double>(shape.fftSize) - hop) / 2) / shape.sampleRate;
}

FFTEditorState::PlaybackPlan FFTEditorState::playbackPlan() const
{
    const auto bounds = m_selection.isEmpty() ? std::nullopt : m_selection.frameBounds();
    if (!bounds)
        return PlaybackPlan{m_startTime, std::nullopt, std::nullopt};
    const double t0 = frameTime(bounds->lo);
    // The start of the frame after the last one is the end of the selection, so a single selected
    // frame still lasts one hop.
    const double t1 = frameTime(bounds->hi + 1);
    PlaybackPlan plan{t0, std::nullopt, m_selection};
    if (m_loopSelection && t0 < t1)
        plan.loop = std::pair{t0, t1};
    return plan;
}

void FFTEditorState::togglePlay()
{
    if (!m_engine)
        return;
    if (m_engine->isPlaying()) {
        m_engine->stop();
        return;
    }
    PlaybackPlan plan = playbackPlan();
    setStartTime(plan.start);
    // Read before plan.solo is moved into the play call.
    m_playingSelection = plan.solo.has_value();
    FFTPreviewEngine *engine = m_engine.get();
    // The outcome of this start becomes the notice: the failure, or none when it plays.
    auto outcome = std::make_shared<QMetaObject::Connection>();
    *outcome = connect(engine, &FFTPreviewEngine::startFinished, this, [this, engine, outcome] {
        disconnect(*outcome);
        setNotice(engine->failureReason());
    });
    engine->play(plan.start, plan.loop, std::move(plan.solo));
}

void FFTEditorState::returnToStart()
{
    if (m_engine)
        m_engine->stop();
    m_playhead.setTime(std::nullopt);
    setStartTime(0);
    setFirstVisibleFrame(0);
}
