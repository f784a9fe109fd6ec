#pragma once

#include "TesselPlayback/MIDIOutputPort.h"
#include "TesselPlayback/TimedSendThread.h"

#include <TesselPluginAPI/Playback/TesselPlayer.h>

#include <QtCore/QStringList>

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class TesselTransportClock;

/// Plays the events of "midi" strips as notes, controllers, pitch bends and program changes sent to
/// one destination at their transport times. Every operation runs on the main thread; the bytes
/// leave from the player's send thread ("tessel.midi-out") at their deadlines.
class MIDIPlayer : public TesselPlayer
{
public:
    /// One message and its time in seconds after the event's start.
    struct Message
    {
        std::array<std::uint8_t, 3> bytes{};
        std::uint8_t size = 3;
        double offset = 0;
    };

    static const QStringList midiMessageChoices;
    static constexpr double defaultVelocityFloorDB = -80;
    static constexpr double defaultVelocityCeilingDB = 0;

    /// `port` defaults to RtMidi; `hostClock` to the monotonic clock.
    explicit MIDIPlayer(const TesselTransportClock &clock, std::unique_ptr<MIDIOutputPort> port = nullptr,
        TimedSendThread::HostClock hostClock = {});
    ~MIDIPlayer() override;

    /// Set by the owner before `begin`; fixed for the player's life once a port is open.
    std::optional<qint32> destinationID;

    void begin() override;
    bool canPlay(const PlayableEvent &event) override;
    std::optional<QString> schedule(const PlayableEvent &event) override;
    /// Drops every message not yet sent, note-offs included, and sends nothing of its own.
    void stop() override;
    bool isPlaying() const override { return m_started; }
    std::optional<QStringList> missingRequirements(const PlayableEvent &event) override;

    static QStringList missingEventRequirements(const PlayableEvent &event);
    static QString midiMessageDisplayName(const QString &message);
    static void registerInspectorChoices();
    static int velocity(std::optional<double> volumeDB, double floorDB, double ceilingDB);
    static int bend14(double normalized);

    std::size_t pendingMessageCount() const { return m_sendThread.pendingCount(); }

private:
    struct Output
    {
        std::mutex lock;
        std::unique_ptr<MIDIOutputPort> port;
    };

    /// Opens the destination's port, when it is not open, on the send thread at `before`.
    void openPort(unsigned destinationIndex, std::uint64_t before);
    void scheduleNoteOn(const PlayableEvent &event, int channel);
    void scheduleControlChange(const PlayableEvent &event, int channel);
    void schedulePitchBend(const PlayableEvent &event, int channel);
    void scheduleProgramChange(const PlayableEvent &event, int channel);
    void send(const std::vector<Message> &messages, double eventTime);

    const TesselTransportClock &m_clock;
    std::shared_ptr<Output> m_output;
    bool m_started = false;
    TimedSendThread m_sendThread;
};
