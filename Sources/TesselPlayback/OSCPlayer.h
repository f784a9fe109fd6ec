#pragma once

#include "TesselPlayback/TimedSendThread.h"

#include <TesselPluginAPI/Playback/TesselPlayer.h>

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>

class TesselTransportClock;
class TCValue;

/// Plays the events of "osc" strips as single-argument OSC 1.0 messages in UDP datagrams, one
/// connected socket per host and port, sent from the player's real-time thread ("tessel.osc-send")
/// at their transport times. Encoding and socket set-up happen on the main thread in `schedule`.
class OSCPlayer : public TesselPlayer
{
public:
    enum class ArgumentType { automatic, i, f, d, s };

    static const QStringList oscTypeChoices;

    /// Makes a connected UDP socket, or nothing; the default resolves with getaddrinfo. Runs on the
    /// main thread (numeric only) and on the global thread pool (names).
    using Resolver = std::function<std::optional<int>(const QString &host, quint16 port, bool numericOnly)>;
    /// Replaces the resolver (tests); an empty one restores getaddrinfo.
    static void setResolver(Resolver resolver);
    static std::optional<int> connectedSocket(const QString &host, quint16 port, bool numericOnly);

    explicit OSCPlayer(const TesselTransportClock &clock, HostClock hostClock = {});
    ~OSCPlayer() override;

    void begin() override { m_started = true; }
    bool canPlay(const PlayableEvent &event) override;
    std::optional<QString> schedule(const PlayableEvent &event) override;
    /// Drops every datagram not yet sent; the sockets and the thread stay.
    void stop() override;
    bool isPlaying() const override { return m_started; }
    std::optional<QStringList> missingRequirements(const PlayableEvent &event) override;

    static QStringList missingEventRequirements(const PlayableEvent &event);
    static void registerInspectorChoices();

    /// Nothing for a text that names no type.
    static std::optional<ArgumentType> argumentType(const std::optional<QString> &typeText);
    static QByteArray oscString(const QString &text);
    /// The message bytes, or nothing when the type text is invalid or the value does not fit it.
    static std::optional<QByteArray> encodeMessage(
        const QString &address, const TCValue &value, const std::optional<QString> &typeText);
    static std::optional<QByteArray> encodeMessage(const QString &address, const TCValue &value);

    std::size_t pendingDatagramCount() const { return m_sendThread.pendingCount(); }

private:
    struct Sockets;

    std::optional<int> socketFor(const QString &host, quint16 port);

    const TesselTransportClock &m_clock;
    TimedSendThread m_sendThread;
    std::shared_ptr<Sockets> m_sockets;
    bool m_started = false;
};
