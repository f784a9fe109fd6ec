/*
 * Finds the video frames a document shows at a given time: while playing the player answers by
 * itself, and while stopped it is handed the gathered events of the video strips. Both functions
 * go through the same choice of player.
 */
#include "TesselApp/Playback/DocumentPlayback.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Strips/DocumentStrips.h"

namespace {

VideoPlayer &chosenPlayer(DocumentPlayback &playback)
{
    // A registered player that isn't a VideoPlayer counts as absent. The fallback is kept, so
    // lastQueryLackedCache() later reaches the player that ran the query.
    if (const auto found = playback.players.find(PlayerKindVideo); found != playback.players.end())
        if (auto *video = dynamic_cast<VideoPlayer *>(found->second.get()))
            return *video;
    if (!playback.previewVideoPlayer)
        playback.previewVideoPlayer = std::make_shared<VideoPlayer>();
    return *playback.previewVideoPlayer;
}

} // namespace

std::vector<VideoPlayer::ActiveFrame> DocumentPlayback::currentVideoFrames(double time)
{
    VideoPlayer &player = chosenPlayer(*this);
    if (m_isPlaying)
        return player.activeFrames(time);
    gatherIfNeeded();
    std::vector<PlayableEvent> kept;
    for (const PlayableEvent &event : cachedPlayableEvents) {
        const Strip *strip = m_document.strips().strip(event.stripID());
        if (strip && strip->playerKind == PlayerKindVideo)
            kept.push_back(event);
    }
    return player.frames(kept, time);
}

bool DocumentPlayback::currentVideoFramesLackedCache()
{
    return chosenPlayer(*this).lastQueryLackedCache();
}
