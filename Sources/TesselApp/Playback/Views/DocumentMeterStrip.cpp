/*
 * Feeds a level meter from the audio host and keeps it in step with one document. Levels, fader
 * gain and clearing go through callbacks that reach the host whenever the meter calls them, while
 * the playing state and channel count are given once at construction and then updated by the
 * document's signals.
 */
#include "TesselApp/Playback/Views/DocumentMeterStrip.h"

#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"

#include <TesselPlayback/TesselAudioHost.h>

#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

MeterChannelLevel meterLevel(const TesselChannelLevel &level)
{
    // Filled by position, so this order must match the fields of MeterChannelLevel.
    return {level.peakDB, level.peakHoldDB, level.rmsDB, level.maxRecordedDB};
}

} // namespace

LevelMeterBar::Inputs HostLevelMeterBar::inputs(TesselAudioHost &host, bool isPlaying, std::optional<int> channelCount)
{
    const QPointer<TesselAudioHost> guarded(&host);
    LevelMeterBar::Inputs inputs;
    // Once the host is gone this returns an empty list, and the fader below reads a gain of 1.0.
    inputs.levels = [guarded](double time) {
        std::vector<MeterChannelLevel> levels;
        if (guarded) {
            for (const TesselChannelLevel &level : guarded->currentLevels(time))
                levels.push_back(meterLevel(level));
        }
        return levels;
    };
    inputs.clearMaxRecorded = [guarded](int channel) {
        if (guarded)
            guarded->clearMaxRecordedLevel(channel);
    };
    inputs.faderGain = MasterFaderView::GainBinding{[guarded] { return guarded ? guarded->masterVolume() : 1.0f; },
        [guarded](float gain) {
            if (guarded)
                guarded->setMasterVolume(gain);
        }};
    inputs.channelCount = channelCount;
    inputs.faderSpacing = 10;
    inputs.isPlaying = isPlaying;
    return inputs;
}

int DocumentMeterStrip::channelCount(const TesselDocument &document)
{
    // A set-up with 0 channels still gives one bar; 6 gives 6. The qint64 makes both arguments of
    // max the same type.
    return int(std::max<qint64>(1, document.viewState().outputSetup().channels));
}

DocumentMeterStrip::DocumentMeterStrip(TesselDocument &document, TesselAudioHost &host, QWidget *parent)
    : QWidget(parent)
    , m_document(&document)
{
    setObjectName(QStringLiteral("documentMeterStrip"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    m_bar = new LevelMeterBar(
        HostLevelMeterBar::inputs(host, document.playback().isPlaying(), channelCount(document)), this);
    layout->addWidget(m_bar);
    // The signal is just a prompt: the state is read afresh from the document, which the QPointer
    // shows to be still there.
    connect(&document.playback(), &DocumentPlayback::isPlayingChanged, this, [this] {
        if (m_document)
            m_bar->setPlaying(m_document->playback().isPlaying());
    });
    connect(&document.viewState(), &DocumentViewState::outputSetupChanged, this, [this] {
        if (m_document)
            m_bar->setChannelCount(channelCount(*m_document));
    });
}
