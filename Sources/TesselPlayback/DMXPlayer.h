#pragma once

#include <TesselCore/TCSerialQueue.h>
#include <TesselPluginAPI/Playback/TesselPlayer.h>

#include <QtCore/QStringList>

#include <memory>
#include <optional>

class TesselTransportClock;
class TCValue;

/// Plays the events of "dmx" strips as channel updates sent in whole DMX frames, over Art-Net or
/// to an Enttec DMX USB Pro interface, at their transport times. Updates are timed at scheduling
/// and run on the player's serial queue ("tessel.dmx-player"); `stop` runs on that queue too, so
/// it never overlaps an update.
class DMXPlayer : public TesselPlayer
{
public:
    explicit DMXPlayer(const TesselTransportClock &clock);
    ~DMXPlayer() override;

    void begin() override;
    bool canPlay(const PlayableEvent &event) override;
    std::optional<QString> schedule(const PlayableEvent &event) override;
    /// Closes every connection and sends nothing (no blackout); updates already dispatched do nothing.
    void stop() override;
    bool isPlaying() const override;
    std::optional<QStringList> missingRequirements(const PlayableEvent &event) override;

    static QStringList missingEventRequirements(const PlayableEvent &event);
    /// A finite number rounded half away from zero and clamped to 0…255; nothing otherwise.
    static std::optional<std::uint8_t> clampedByte(const TCValue *value);

private:
    struct State;

    const TesselTransportClock &m_clock;
    std::shared_ptr<State> m_state;
    TCSerialQueue m_queue;
};
