/*
 * Turns playable events into MIDI bytes and queues them on a send thread with host-clock
 * deadlines. schedule refuses an event that has no destination or comes too late, queues the
 * opening of the port, then picks a builder by the event's message kind. Control changes, bends
 * and program changes share send, while a note queues its own on/off pair. The port sits in a
 * shared Output whose lock is held around each call to it, and the queued closures keep that
 * Output alive. begin has to come before schedule, which refuses until m_started is set.
 */
#include "TesselPlayback/MIDIPlayer.h"

#include "TesselPlayback/RtMidiOutputPort.h"
#include "TesselPlayback/TesselAutomationPoint.h"
#include "TesselPlayback/TesselMIDIDevices.h"
#include "TesselPlayback/TesselTransportClock.h"

#include <TesselPluginAPI/Registries/TesselInspectorChoiceRegistry.h>

#include <QtCore/QLoggingCategory>

#include <algorithm>
#include <cmath>

namespace {

Q_LOGGING_CATEGORY(midiPlayerLog, "de.dravolt.tessel.playback")

void log(const QString &line)
{
    qCInfo(midiPlayerLog).noquote() << line;
}

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

/// A number, a boolean counting as one; NaN counts as missing.
std::optional<double> numberAt(const TCDictionary &values, QAnyStringView key)
{
    const TCValue *value = values.find(key);
    if (!value || !(value->isNumber() || value->isBoolean()))
        return std::nullopt;
    const double number = value->realValue();
    if (std::isnan(number))
        return std::nullopt;
    return number;
}

/// Clamped as a double first, so that infinities and huge values land on the bounds.
int clampedInteger(double value, int low, int high)
{
    // Truncation goes toward zero: a channel of 3.9 becomes 3, and -0.5 becomes 0.
    return int(std::clamp(std::trunc(value), double(low), double(high)));
}

// Rounds to a 7-bit data byte, halves away from zero: 64.5 gives 65 and 200 gives 127. Callers
// rule out NaN first, because std::clamp would pass it on to the integer cast.
int roundedByte(double value)
{
    return int(std::clamp(std::round(value), 0.0, 127.0));
}

// An absent or non-text "midiMessage" means a note. Other texts come back unchecked, and an
// unknown one ends in the callers' last else branch, which handles it as a note too.
QString messageKind(const TCDictionary &values)
{
    const TCValue *value = values.find(u"midiMessage");
    return value && value->isText() ? value->text() : QStringLiteral("noteOn");
}

QString valuesText(const PlayableEvent &event)
{
    return TCValue(event.values()).debugDescription();
}

// Expects data bytes already limited to 0-127, since the casts would only cut off higher bits.
MIDIPlayer::Message message(int status, int first, int second, double offset)
{
    return {{std::uint8_t(status), std::uint8_t(first), std::uint8_t(second)}, 3, offset};
}

} // namespace

// The same strings are compared in missingEventRequirements, midiMessageDisplayName and schedule.
// A kind added here alone would be checked and played as a note.
const QStringList MIDIPlayer::midiMessageChoices
    = {QStringLiteral("noteOn"), QStringLiteral("cc"), QStringLiteral("pb"), QStringLiteral("pc")};

MIDIPlayer::MIDIPlayer(
    const TesselTransportClock &clock, std::unique_ptr<MIDIOutputPort> port, TimedSendThread::HostClock hostClock)
    : m_clock(clock)
    , m_output(std::make_shared<Output>())
    , m_sendThread(QStringLiteral("tessel.midi-out"), QStringLiteral("MIDIPlayer: "), std::move(hostClock))
{
    m_output->port = port ? std::move(port) : std::make_unique<RtMidiOutputPort>();
}

MIDIPlayer::~MIDIPlayer()
{
    // The send thread ends first, so no queued closure can use the port after it is disposed of.
    m_sendThread.shutDown();
    std::lock_guard lock(m_output->lock);
    m_output->port->dispose();
}

void MIDIPlayer::begin()
{
    if (m_started)
        return;
    // Opening the sound system's MIDI client takes tens of milliseconds: the send thread does it,
    // before anything it sends.
    const auto output = m_output;
    // The closure holds the Output and not the player, so the send thread touches no player member
    // here.
    m_sendThread.enqueue(m_sendThread.now(), [output] {
        std::lock_guard lock(output->lock);
        output->port->createClient();
    });
    m_started = true;
}

void MIDIPlayer::stop()
{
    if (!m_started)
        return;
    // Emptied before the port is disposed of, so that no leftover message reaches a closed port.
    m_sendThread.removeAll();
    // Taking the lock waits for a send already running.
    std::lock_guard lock(m_output->lock);
    m_output->port->dispose();
    m_started = false;
}

bool MIDIPlayer::canPlay(const PlayableEvent &event)
{
    // missingRequirements returns a list in every case, empty when nothing is missing, so it can
    // be dereferenced unchecked.
    return missingRequirements(event)->isEmpty();
}

std::optional<QStringList> MIDIPlayer::missingRequirements(const PlayableEvent &event)
{
    QStringList missing;
    if (!m_started)
        missing.push_back(QStringLiteral("a started MIDI client"));
    if (!destinationID)
        missing.push_back(QStringLiteral("a MIDI destination"));
    missing += missingEventRequirements(event);
    return missing;
}

// Checks only the event's own values, without the started state and the destination that
// missingRequirements adds, so it can be asked without a player.
QStringList MIDIPlayer::missingEventRequirements(const PlayableEvent &event)
{
    const TCDictionary &values = event.values();
    const QString kind = messageKind(values);
    QStringList missing;
    const auto require = [&](const char *key) {
        if (!numberAt(values, QLatin1StringView(key)))
            missing.push_back(QStringLiteral("\"%1\"").arg(QLatin1StringView(key)));
    };
    if (kind == u"cc") {
        require("ctlId");
        require("ctlValue");
    } else if (kind == u"pb" || kind == u"pc") {
        require("ctlValue");
    } else {
        // The negated comparison makes a NaN duration count as missing too.
        if (!(event.duration() > 0))
            missing.push_back(QStringLiteral("a duration greater than 0"));
        require("pitch");
    }
    // Only the last entry names the kind, so that the joined list reads as one phrase: "ctlId",
    // "ctlValue" (for Control Change).
    if (!missing.isEmpty())
        missing.back() += QStringLiteral(" (for ") + midiMessageDisplayName(kind) + u')';
    return missing;
}

QString MIDIPlayer::midiMessageDisplayName(const QString &message)
{
    if (message == u"noteOn")
        return QStringLiteral("Note On/Off");
    if (message == u"cc")
        return QStringLiteral("Control Change");
    if (message == u"pb")
        return QStringLiteral("Pitch Bend");
    if (message == u"pc")
        return QStringLiteral("Program Change");
    return message;
}

void MIDIPlayer::registerInspectorChoices()
{
    TesselInspectorChoiceRegistry::registerChoices(midiMessageChoices, QStringLiteral("midiMessage"), QString());
}

// Maps decibels linearly from floor to ceiling onto 1-127. With -80 and 0, a volume of -40 gives r
// = 0.5, then 63 + 1 = 64. The result is never 0, because receivers take a note-on with velocity 0
// as a note-off.
int MIDIPlayer::velocity(std::optional<double> volumeDB, double floorDB, double ceilingDB)
{
    // An infinite, NaN, empty or reversed range is replaced as a whole; keeping one of its bounds
    // could leave another unusable range.
    if (!(std::isfinite(floorDB) && std::isfinite(ceilingDB) && floorDB < ceilingDB)) {
        floorDB = defaultVelocityFloorDB;
        ceilingDB = defaultVelocityCeilingDB;
    }
    // A missing volume plays at the ceiling, which gives 127.
    const double volume = volumeDB.value_or(ceilingDB);
    const double r = (volume - floorDB) / (ceilingDB - floorDB);
    // Reached with a NaN or infinite volume, which plays at the lowest velocity.
    if (!std::isfinite(r))
        return 1;
    const double v = std::round(r * 126) + 1;
    // The bounds are tested while v is still a double, so a huge ratio never reaches the integer
    // cast.
    if (v <= 1)
        return 1;
    if (v >= 127)
        return 127;
    return int(v);
}

// Maps -1 to 1 onto the 14-bit range 0-16383, limiting values outside it. 0 gives 8191.5, which
// rounds to 8192, the MIDI centre position. The argument must not be NaN; schedulePitchBend
// filters that out.
int MIDIPlayer::bend14(double normalized)
{
    if (normalized <= -1)
        return 0;
    return int(std::round((std::min(normalized, 1.0) + 1) * 0.5 * 16383));
}

void MIDIPlayer::openPort(unsigned destinationIndex, std::uint64_t before)
{
    // On the send thread, ahead of the event's messages (queued later for the same time or after).
    const auto output = m_output;
    // isOpen is asked when the closure runs. Events scheduled before the port is open each queue
    // such a closure, and once one has opened the port the later ones do nothing.
    m_sendThread.enqueue(before, [output, destinationIndex] {
        std::lock_guard lock(output->lock);
        if (!output->port->isOpen())
            output->port->open(destinationIndex);
    });
}

std::optional<QString> MIDIPlayer::schedule(const PlayableEvent &event)
{
    // Looked up for each event, as the index is only meaningful in the current list of
    // destinations.
    const std::optional<unsigned> endpoint
        = m_started && destinationID ? TesselMIDIDevices::endpoint(*destinationID) : std::nullopt;
    if (!endpoint) {
        const QString reason = QStringLiteral("missing a MIDI destination");
        log(QString::asprintf(
            "MIDIPlayer: can't schedule %s — %s.", utf8(event.objectID()).constData(), utf8(reason).constData()));
        return reason;
    }
    const double now = m_clock.currentTime();
    // Allows one millisecond of lateness: at 10.000 s an event for 9.9995 s is still sent at once,
    // while one for 9.998 s is refused.
    if (event.time() < now - 0.001) {
        const QString reason = QString::asprintf("too late (now %.2fs)", now);
        log(QString::asprintf(
            "MIDIPlayer: skipping %s — %s.", utf8(event.objectID()).constData(), utf8(reason).constData()));
        return reason;
    }
    openPort(*endpoint, m_sendThread.now());

    const TCDictionary &values = event.values();
    const std::optional<double> channelValue = numberAt(values, u"midiChannel");
    // Channels count from 0 here, as in the status byte; a missing one means 0. The log lines add
    // 1.
    const int channel = channelValue ? clampedInteger(*channelValue, 0, 15) : 0;
    const QString kind = messageKind(values);
    if (kind == u"cc")
        scheduleControlChange(event, channel);
    else if (kind == u"pb")
        schedulePitchBend(event, channel);
    else if (kind == u"pc")
        scheduleProgramChange(event, channel);
    else
        scheduleNoteOn(event, channel);
    return std::nullopt;
}

void MIDIPlayer::scheduleNoteOn(const PlayableEvent &event, int channel)
{
    const TCDictionary &values = event.values();
    const std::optional<double> pitch = numberAt(values, u"pitch");
    // schedule does not call missingEventRequirements, so each builder tests the values it needs
    // again.
    if (!pitch) {
        log(QString::asprintf("MIDIPlayer: can't schedule %s (noteOn) — missing \"pitch\" (values: %s).",
            utf8(event.objectID()).constData(), utf8(valuesText(event)).constData()));
        return;
    }
    const int note = roundedByte(*pitch);
    const TCValue *volumeValue = values.find(u"volume");
    // Read without numberAt so that a NaN volume stays present and gives velocity 1. Treated as
    // missing, it would play at full velocity.
    const std::optional<double> volume = volumeValue && (volumeValue->isNumber() || volumeValue->isBoolean())
        ? std::optional<double>(volumeValue->realValue())
        : std::nullopt;
    const int vel = velocity(volume, numberAt(values, u"velocityFloorDB").value_or(defaultVelocityFloorDB),
        numberAt(values, u"velocityCeilingDB").value_or(defaultVelocityCeilingDB));

    // One clock reading serves both messages, so the note keeps its length whatever time passes
    // between the two enqueue calls.
    const std::uint64_t hostNow = m_sendThread.now();
    const double delay = std::max(0.0, event.time() - m_clock.currentTime());
    // A zero, negative or NaN duration becomes 10 ms, which keeps the note-off behind its note-on.
    const double length = std::isnan(event.duration()) ? 0.01 : std::max(event.duration(), 0.01);
    const double offDelay = std::max(0.0, delay + length);
    // The low four bits of the status byte carry the channel: channel 2 gives 0x92 for on and 0x82
    // for off.
    const std::array<std::uint8_t, 3> on{std::uint8_t(0x90 + channel), std::uint8_t(note), std::uint8_t(vel)};
    const std::array<std::uint8_t, 3> off{std::uint8_t(0x80 + channel), std::uint8_t(note), 64};
    const auto output = m_output;
    // With an event 0.5 s ahead that lasts 2 s, the note-on is due after 0.5 s and the note-off
    // after 2.5 s.
    for (const auto &[bytes, at] : {std::pair{on, delay}, std::pair{off, offDelay}})
        m_sendThread.enqueue(m_sendThread.deadlineAfter(hostNow, at), [output, bytes] {
            std::lock_guard lock(output->lock);
            output->port->send(bytes.data(), bytes.size());
        });
    log(QString::asprintf("MIDIPlayer: scheduled %s — note %d vel %d ch %d, in %.3fs for %.3fs.",
        utf8(event.objectID()).constData(), note, vel, channel + 1, delay, event.duration()));
}

void MIDIPlayer::scheduleControlChange(const PlayableEvent &event, int channel)
{
    const TCDictionary &values = event.values();
    const std::optional<double> controllerValue = numberAt(values, u"ctlId");
    const std::optional<double> value = numberAt(values, u"ctlValue");
    // Tested before the automation points, so "ctlValue" has to be a number even when points
    // replace it.
    if (!controllerValue || !value) {
        log(QString::asprintf("MIDIPlayer: can't schedule %s (cc) — missing ctlId/midiValueSource (values: %s).",
            utf8(event.objectID()).constData(), utf8(valuesText(event)).constData()));
        return;
    }
    const int controller = clampedInteger(*controllerValue, 0, 127);
    // Points take the place of the single value. If none is usable, nothing is sent and the single
    // value is not used instead.
    if (const auto points = tesselAutomationPoints(event, QStringLiteral("ctlValue"))) {
        std::vector<Message> messages;
        for (const TesselAutomationPoint &point : *points)
            if (!std::isnan(point.value))
                messages.push_back(message(0xB0 + channel, controller, roundedByte(point.value), point.offset));
        send(messages, event.time());
        log(QString::asprintf("MIDIPlayer: scheduled %s — CC%d ch %d, %d automation points over %.3fs.",
            utf8(event.objectID()).constData(), controller, channel + 1, int(points->size()), event.duration()));
        return;
    }
    const int byte = roundedByte(*value);
    send({message(0xB0 + channel, controller, byte, 0)}, event.time());
    log(QString::asprintf("MIDIPlayer: scheduled %s — CC%d=%d ch %d.", utf8(event.objectID()).constData(), controller,
        byte, channel + 1));
}

void MIDIPlayer::schedulePitchBend(const PlayableEvent &event, int channel)
{
    const std::optional<double> value = numberAt(event.values(), u"ctlValue");
    if (!value) {
        log(QString::asprintf("MIDIPlayer: can't schedule %s (pb) — missing midiValueSource (values: %s).",
            utf8(event.objectID()).constData(), utf8(valuesText(event)).constData()));
        return;
    }
    // Splits the 14-bit bend into two 7-bit data bytes, low part first as MIDI requires. The
    // centre 8192 becomes 0 and 64, the maximum 16383 becomes 127 and 127.
    const auto bend = [channel](double normalized, double offset) {
        const int bent = bend14(normalized);
        return message(0xE0 + channel, bent & 0x7F, (bent >> 7) & 0x7F, offset);
    };
    if (const auto points = tesselAutomationPoints(event, QStringLiteral("ctlValue"))) {
        std::vector<Message> messages;
        // NaN points are left out because bend14 cannot convert them.
        for (const TesselAutomationPoint &point : *points)
            if (!std::isnan(point.value))
                messages.push_back(bend(point.value, point.offset));
        send(messages, event.time());
        log(QString::asprintf("MIDIPlayer: scheduled %s — pitch bend ch %d, %d automation points over %.3fs.",
            utf8(event.objectID()).constData(), channel + 1, int(points->size()), event.duration()));
        return;
    }
    send({bend(*value, 0)}, event.time());
    log(QString::asprintf("MIDIPlayer: scheduled %s — pitch bend %.3f ch %d.", utf8(event.objectID()).constData(),
        std::clamp(*value, -1.0, 1.0), channel + 1));
}

void MIDIPlayer::scheduleProgramChange(const PlayableEvent &event, int channel)
{
    const std::optional<double> value = numberAt(event.values(), u"ctlValue");
    if (!value) {
        log(QString::asprintf("MIDIPlayer: can't schedule %s (pc) — missing midiValueSource (values: %s).",
            utf8(event.objectID()).constData(), utf8(valuesText(event)).constData()));
        return;
    }
    // A program change has a single data byte, so the size is cut to 2 and the third byte of the
    // array is never sent.
    const auto program = [channel](double number, double offset) {
        Message made = message(0xC0 + channel, roundedByte(number), 0, offset);
        made.size = 2;
        return made;
    };
    if (const auto points = tesselAutomationPoints(event, QStringLiteral("ctlValue"))) {
        std::vector<Message> messages;
        for (const TesselAutomationPoint &point : *points)
            if (!std::isnan(point.value))
                messages.push_back(program(point.value, point.offset));
        send(messages, event.time());
        log(QString::asprintf("MIDIPlayer: scheduled %s — program change ch %d, %d automation points over %.3fs.",
            utf8(event.objectID()).constData(), channel + 1, int(points->size()), event.duration()));
        return;
    }
    send({program(*value, 0)}, event.time());
    log(QString::asprintf("MIDIPlayer: scheduled %s — program change %d ch %d.", utf8(event.objectID()).constData(),
        roundedByte(*value), channel + 1));
}

// Queues each message at the event's start plus its own offset. An event that has already begun
// gets delay 0, and its points keep their spacing from now on.
void MIDIPlayer::send(const std::vector<Message> &messages, double eventTime)
{
    if (messages.empty())
        return;
    // Read once, so that all offsets count from the same instant.
    const std::uint64_t hostNow = m_sendThread.now();
    const double delay = std::max(0.0, eventTime - m_clock.currentTime());
    const auto output = m_output;
    for (const Message &item : messages) {
        // With a delay of 1 s, an offset of 0.25 is due after 1.25 s. A zero, negative or NaN
        // offset falls on the start itself.
        const double at = item.offset > 0 ? std::max(0.0, delay + item.offset) : delay;
        // The message is copied into the closure, since the caller's vector is gone by the time it
        // runs.
        m_sendThread.enqueue(m_sendThread.deadlineAfter(hostNow, at), [output, item] {
            std::lock_guard lock(output->lock);
            output->port->send(item.bytes.data(), item.size);
        });
    }
}
