/*
 * Turns DMX events into timed channel updates over Art-Net or a serial device. Scheduling checks
 * the event, works out its byte values and delays on the caller's thread, and queues one block per
 * update. Those blocks open connections on first use and share them through a state they hold
 * weakly. begin must come first, since events are refused until the state is started; stop closes
 * the connections on the same queue, so it can't overlap a send.
 */
#include "TesselPlayback/DMXPlayer.h"

#include "TesselPlayback/DMXArtNetConnection.h"
#include "TesselPlayback/DMXSerialConnection.h"
#include "TesselPlayback/TesselAutomationPoint.h"
#include "TesselPlayback/TesselTransportClock.h"

#include <TesselCore/TCValue.h>

#include <QtCore/QHash>
#include <QtCore/QLoggingCategory>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(dmxPlayerLog, "de.dravolt.tessel.playback")

void log(const QString &line)
{
    qCInfo(dmxPlayerLog).noquote() << line;
}

bool isNumber(const TCValue *value)
{
    // Null is allowed and is not a number; booleans count as numbers.
    return value && (value->isNumber() || value->isBoolean());
}

/// The integer part, clamped as a double first so that huge values and infinities stay ordered.
std::int64_t integerPart(const TCValue &value)
{
    const double number = value.realValue();
    // NaN would pass through the clamp unchanged, and converting it to an integer is undefined. As
    // 0 it fails the ranges that start at 1.
    if (std::isnan(number))
        return 0;
    // 9.0e18 lies just inside the 64-bit range, so the conversion can't overflow. 12.9 gives 12,
    // and infinity gives 9.0e18, which the range checks then reject.
    return std::int64_t(std::clamp(std::trunc(number), -9.0e18, 9.0e18));
}

std::optional<QString> nonEmptyText(const TCDictionary &values, QAnyStringView key)
{
    const TCValue *value = values.find(key);
    if (!value || !value->isText() || value->text().isEmpty())
        return std::nullopt;
    return value->text();
}

QString transportOf(const TCDictionary &values)
{
    const TCValue *value = values.find(u"dmxTransport");
    // A missing or non-text value means serial. Other text is returned as it is, but callers
    // compare it only with "artnet", so an unknown name is handled as serial too.
    return value && value->isText() ? value->text() : QStringLiteral("serial");
}

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

} // namespace

/// What the update blocks touch, held weakly by them.
struct DMXPlayer::State
{
    // Atomic because begin, isPlaying and the checks use it on the caller's thread while the
    // queue's blocks read and clear it.
    std::atomic<bool> started = false;
    // Queue only.
    QHash<QString, std::shared_ptr<DMXSerialConnection>> serialConnections;
    QHash<QString, std::shared_ptr<DMXArtNetConnection>> artNetConnections;

    // Gives the connection for this target, opening it on the first update. Events for the same
    // host, port and universe must share one connection: each packet carries the whole frame, so
    // separate frames would overwrite each other's channels with zeros.
    DMXArtNetConnection &artNetConnection(const QString &host, quint16 port, int universe)
    {
        // The universe is part of the key because each has its own frame: "node" with port 6454
        // and universe 3 gives "node:6454:3".
        const QString key = host + u':' + QString::number(port) + u':' + QString::number(universe);
        auto &connection = artNetConnections[key];
        if (!connection) {
            connection = std::make_shared<DMXArtNetConnection>(host, port, universe);
            connection->start();
        }
        return *connection;
    }
    DMXSerialConnection &serialConnection(const QString &path)
    {
        auto &connection = serialConnections[path];
        if (!connection)
            connection = std::make_shared<DMXSerialConnection>(path);
        return *connection;
    }
};

DMXPlayer::DMXPlayer(const TesselTransportClock &clock)
    : m_clock(clock)
    , m_state(std::make_shared<State>())
    , m_queue(QStringLiteral("tessel.dmx-player"))
{ }

DMXPlayer::~DMXPlayer()
{
    m_queue.shutdown();
}

void DMXPlayer::begin()
{
    m_state->started = true;
}

bool DMXPlayer::isPlaying() const
{
    return m_state->started;
}

void DMXPlayer::stop()
{
    if (!m_state->started)
        return;
    // The block holds its own reference to the state.
    const auto state = m_state;
    // Waits for the block, so the connections are closed and isPlaying is false when stop returns.
    // Clearing the maps makes the next run start with new connections and therefore fresh Art-Net
    // frames.
    m_queue.sync([state] {
        for (const auto &connection : std::as_const(state->serialConnections))
            connection->close();
        state->serialConnections.clear();
        for (const auto &connection : std::as_const(state->artNetConnections))
            connection->cancel();
        state->artNetConnections.clear();
        state->started = false;
    });
}

bool DMXPlayer::canPlay(const PlayableEvent &event)
{
    // Dereferencing is fine here because missingRequirements below always returns a list, empty
    // when nothing is lacking.
    return missingRequirements(event)->isEmpty();
}

std::optional<QStringList> DMXPlayer::missingRequirements(const PlayableEvent &event)
{
    QStringList missing;
    if (!m_state->started)
        missing.push_back(QStringLiteral("a started DMX transport"));
    missing += missingEventRequirements(event);
    return missing;
}

std::optional<std::uint8_t> DMXPlayer::clampedByte(const TCValue *value)
{
    if (!isNumber(value) || !std::isfinite(value->realValue()))
        return std::nullopt;
    // Rounds before clamping, and clamps before narrowing so that nothing wraps: 127.5 gives 128,
    // 300 gives 255 and -3 gives 0.
    return std::uint8_t(std::clamp(std::round(value->realValue()), 0.0, 255.0));
}

QStringList DMXPlayer::missingEventRequirements(const PlayableEvent &event)
{
    const TCDictionary &values = event.values();
    QStringList missing;
    // Reports an absent or non-numeric value by its key alone, and one out of range with the
    // limits and the value found. Channel 600 gives: a "dmxChannel" in 1-512 (got 600). Fractions
    // are cut first, so 512.7 passes as 512.
    const auto requireInteger = [&](const char *key, std::int64_t low, std::int64_t high) {
        const TCValue *value = values.find(QLatin1StringView(key));
        if (!isNumber(value)) {
            missing.push_back(QStringLiteral("\"%1\"").arg(QLatin1StringView(key)));
            return;
        }
        const std::int64_t integer = integerPart(*value);
        if (integer < low || integer > high)
            missing.push_back(QStringLiteral("a \"%1\" in %2-%3 (got %4)")
                                  .arg(QLatin1StringView(key), QString::number(low), QString::number(high),
                                      QString::number(integer)));
    };
    requireInteger("dmxChannel", 1, 512);
    if (!clampedByte(values.find(u"dmxValue")))
        missing.push_back(QStringLiteral("\"dmxValue\""));
    // Only the chosen transport's keys are required. dmxUniverse is not among them, since schedule
    // falls back to 0.
    if (transportOf(values) == u"artnet") {
        if (!nonEmptyText(values, u"dmxIPAddress"))
            missing.push_back(QStringLiteral("\"dmxIPAddress\""));
        requireInteger("dmxPort", 1, 65535);
    } else if (!nonEmptyText(values, u"dmxSerialDevice")) {
        missing.push_back(QStringLiteral("\"dmxSerialDevice\""));
    }
    return missing;
}

// Returns nothing once the updates are queued, otherwise the reason the event was refused. The
// checks come first because the code further down dereferences the host, port and device without
// testing them again.
std::optional<QString> DMXPlayer::schedule(const PlayableEvent &event)
{
    const TCDictionary &values = event.values();
    const TCValue *channelValue = values.find(u"dmxChannel");
    const std::optional<std::uint8_t> byte = clampedByte(values.find(u"dmxValue"));
    const QStringList missing = *missingRequirements(event);
    if (!isNumber(channelValue) || !byte || !missing.isEmpty()) {
        const QString reason = QStringLiteral("missing ") + missing.join(QStringLiteral(", "));
        log(QString::asprintf(
            "DMXPlayer: can't schedule %s — %s.", utf8(event.objectID()).constData(), utf8(reason).constData()));
        return reason;
    }
    const int channel = int(integerPart(*channelValue));
    const double now = m_clock.currentTime();
    // Allows one millisecond of lateness. At now = 10.0 an event at 9.9995 is still played, with a
    // delay of 0, while one at 9.99 is refused.
    if (event.time() < now - 0.001) {
        const QString reason = QString::asprintf("too late (now %.2fs)", now);
        log(QString::asprintf(
            "DMXPlayer: skipping %s — %s.", utf8(event.objectID()).constData(), utf8(reason).constData()));
        return reason;
    }
    // Reads the clock again, so time spent since the check above is not added to the delay.
    const double delay = std::max(0.0, event.time() - m_clock.currentTime());
    const QString transport = transportOf(values);

    std::vector<std::pair<std::uint8_t, double>> updates;
    // Automation points replace the single value, though dmxValue itself must still be valid to
    // get this far. A point whose value is not finite is left out, and a negative offset counts as
    // 0.
    if (const auto points = tesselAutomationPoints(event, QStringLiteral("dmxValue"))) {
        for (const TesselAutomationPoint &point : *points) {
            const TCValue pointValue(point.value);
            if (const auto pointByte = clampedByte(&pointValue))
                updates.emplace_back(*pointByte, std::max(0.0, point.offset));
        }
    } else {
        updates.emplace_back(*byte, 0.0);
    }

    // Read once for all updates, so their spacing doesn't drift while they are being queued. With
    // a delay of 2.0 s, a point at offset 0.5 is due 2.5 s after this moment.
    const auto dispatchedAt = TCSerialQueue::Clock::now();
    // Weak, so updates waiting for their time don't keep the state and its connections alive after
    // the player is gone.
    const std::weak_ptr<State> weak = m_state;
    const auto dispatch = [&](auto send) {
        for (const auto &[value, offset] : updates) {
            const auto deadline = dispatchedAt
                + std::chrono::duration_cast<TCSerialQueue::Clock::duration>(
                    std::chrono::duration<double>(delay + offset));
            // Captures copies only, because the block runs after schedule has returned and its
            // locals are gone.
            m_queue.asyncAfter(deadline, [weak, send, value] {
                const std::shared_ptr<State> state = weak.lock();
                // An update that falls due while the player is stopped sends nothing and opens no
                // connection.
                if (state && state->started)
                    send(*state, value);
            });
        }
    };
    if (transport == u"artnet") {
        const QString host = *nonEmptyText(values, u"dmxIPAddress");
        const quint16 port = quint16(integerPart(*values.find(u"dmxPort")));
        const TCValue *universeValue = values.find(u"dmxUniverse");
        // The clamp keeps the narrowing to int from changing a huge value into an unrelated one.
        const int universe = isNumber(universeValue)
            ? int(std::clamp<std::int64_t>(integerPart(*universeValue), INT32_MIN, INT32_MAX))
            : 0;
        dispatch([host, port, universe, channel](State &state, std::uint8_t value) {
            state.artNetConnection(host, port, universe).setChannel(channel, value);
        });
        log(QString::asprintf(
            "DMXPlayer: scheduled Art-Net channel %d to %s:%d universe %d — %d update(s), starting in %.3fs.", channel,
            utf8(host).constData(), int(port), universe, int(updates.size()), delay));
        return std::nullopt;
    }
    // Present for certain: the requirements above demand a device for whatever is not Art-Net.
    const QString device = *nonEmptyText(values, u"dmxSerialDevice");
    dispatch([device, channel](
                 State &state, std::uint8_t value) { state.serialConnection(device).setChannel(channel, value); });
    log(QString::asprintf("DMXPlayer: scheduled serial channel %d on %s — %d update(s), starting in %.3fs.", channel,
        utf8(device).constData(), int(updates.size()), delay));
    return std::nullopt;
}
