#include "TesselApp/Playback/DocumentPlayback.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Links/GestureState.h"
#include "TesselApp/Preferences/DocumentSettings.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include "TesselPlayback/AudioFilePlayer.h"

#include <Layout/EventLoopPass.h>

#include <algorithm>

DocumentPlayback::DocumentPlayback(TesselDocument &document)
    : m_document(document)
    , m_logs(new PlaybackLogs(this))
{
    pendingPlaybackPreparation.setSingleShot(true);
    pendingPlaybackPreparation.setTimerType(Qt::PreciseTimer);
    pendingPlaybackPreparation.setInterval(preparationDelayMilliseconds);
    // The document is the context: a preparation due after the document is gone never runs.
    continuedPlaybackPreparation.setSingleShot(true);
    continuedPlaybackPreparation.setInterval(0);
    const auto prepare = [this] {
        if (m_isPlaying || m_document.gesture().isUnderWay())
            return;
        // After a large edit the strips are walked a slice at a time, the window answering in
        // between; the gathering then puts what they made in place, in a turn of its own, and what
        // it let go of is freed in the turns after.
        if (!gatherAhead(EventLoopPass::sliceEnd(preparationSlice))) {
            continuedPlaybackPreparation.start();
            return;
        }
        gatherIfNeeded();
    };
    connect(&pendingPlaybackPreparation, &QTimer::timeout, &document, prepare);
    pendingReadinessRefresh.setSingleShot(true);
    connect(&pendingReadinessRefresh, &QTimer::timeout, this, [this] {
        readinessWaitsForPreparation = false;
        if (!m_document.settings().showStripReadiness)
            return;
        // A preparation due or going on a slice a turn (walking the strips, or freeing what a walk
        // let go of) walks what the count needs, and both timers come due in one pass over the
        // timers: a slice of the count's own beside the preparation's would make that pass twice as
        // long. The count waits for a pass of its own.
        if (!m_isPlaying && (pendingPlaybackPreparation.isActive() || continuedPlaybackPreparation.isActive())) {
            readinessWaitsForPreparation = true;
            retryReadinessRefresh(std::max(0, pendingPlaybackPreparation.remainingTime()) / 1000.0);
            return;
        }
        refreshReadinessIfNeeded();
    });
    connect(&continuedPlaybackPreparation, &QTimer::timeout, &document, prepare);
    // The settings are made before the playback facet; a running audio-file player follows their fades.
    connect(&document.settings(), &DocumentSettings::audioFileFadesEnabledChanged, this, [this](bool enabled) {
        if (AudioFilePlayer *player = audioFilePlayer())
            player->setFadeEnabled(enabled);
    });
    connect(
        &document.settings(), &DocumentSettings::audioFileFadeMillisecondsChanged, this, [this](double milliseconds) {
            if (AudioFilePlayer *player = audioFilePlayer())
                player->setFadeMilliseconds(milliseconds);
        });
}

DocumentPlayback::~DocumentPlayback() = default;

void DocumentPlayback::schedulePlaybackPreparation()
{
    pendingPlaybackPreparation.stop();
    continuedPlaybackPreparation.stop();
    if (!m_document.strips().hasPlayerStrips())
        return;
    pendingPlaybackPreparation.start();
}

AudioFilePlayer *DocumentPlayback::audioFilePlayer() const
{
    const auto found = players.find(QStringLiteral("audioFile"));
    if (found == players.end())
        return nullptr;
    return dynamic_cast<AudioFilePlayer *>(found->second.get());
}

void DocumentPlayback::stopPlayers()
{
    for (const auto &[kind, player] : players)
        if (player)
            player->stop();
    if (playbackTimer != nullptr)
        playbackTimer->stop();
}
