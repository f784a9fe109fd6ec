#pragma once

#include <TesselPluginAPI/Playback/TesselPlayer.h>

#include <QtCore/QString>

#include <vector>

/// The player of "video" strips. Rendering frames is not here yet: it accepts every event and
/// answers no frames.
class VideoPlayer : public TesselPlayer
{
public:
    /// One frame to show, from a scheduled event.
    struct Frame
    {
        QString stripID;
        QString objectID;
        double sourceTime = 0;
        friend bool operator==(const Frame &, const Frame &) = default;
    };

    void begin() override { m_playing = true; }
    bool canPlay(const PlayableEvent &) override { return true; }
    std::optional<QString> schedule(const PlayableEvent &) override { return std::nullopt; }
    void stop() override { m_playing = false; }
    bool isPlaying() const override { return m_playing; }

    /// The frames showing at the playhead of a running playback.
    std::vector<Frame> activeFrames() const { return {}; }
    /// The frames the events show at a time, for the preview while stopped.
    std::vector<Frame> frames(const std::vector<PlayableEvent> &, double) { return {}; }
    /// Whether the last frame query met a video without its preview cache.
    bool lastQueryLackedCache() const { return false; }

private:
    bool m_playing = false;
};
