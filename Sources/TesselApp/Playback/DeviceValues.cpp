/*
 * Builds the value dictionaries that MIDI, OSC, DMX and shell strips play from. Most settings are
 * looked up in the same order: the nearest value on the event, then the strip's override, then the
 * document setting. A value source is itself such a setting. It names another key of the event,
 * and that key's value becomes the control, OSC, DMX or shell value. For the first three, an
 * automation stream on the same key is added last, so its first point wins over the plain value.
 */
#include "TesselApp/Playback/DocumentPlayback.h"

#include "TesselApp/Document/AutomationPointStream.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Links/InspectorKeyTables.h"
#include "TesselApp/Preferences/DocumentSettings.h"
#include "TesselPlayback/ShellPlayer.h"

#include <cmath>

namespace {

std::optional<QString> nearestText(const TesselObject &event, QStringView key)
{
    const TCValue value = event.nearestValueForKey(key);
    return value.isText() ? std::optional<QString>(value.text()) : std::nullopt;
}

// Booleans count as integers here, but a text such as "5" does not: it gives nothing, and the
// caller moves on to the strip's override.
std::optional<qint64> nearestInteger(const TesselObject &event, QStringView key)
{
    const TCValue value = event.nearestValueForKey(key);
    if (value.isNumber() || value.isBoolean())
        return value.integerValue();
    return std::nullopt;
}

// Turns an empty text into none, so that a chain of fallbacks moves on instead of stopping at it.
std::optional<QString> nonEmpty(const std::optional<QString> &text)
{
    return text && !text->isEmpty() ? text : std::nullopt;
}

/// The nearest text of `key`, else the strip's override, else the setting; stored when not empty.
void addText(TCDictionary &values, const TesselObject &event, const QString &key,
    const std::optional<QString> &override, const QString &fallback)
{
    // An empty text found on the event still ends the search. With "" on the event and "/a" in the
    // settings, the key is left out rather than set to "/a".
    const QString text = nearestText(event, key).value_or(override.value_or(fallback));
    if (!text.isEmpty())
        values.insert(key, text);
}

/// The nearest number of `key`, else the strip's override, else the setting; stored when above 0.
void addPort(TCDictionary &values, const TesselObject &event, const QString &key, const std::optional<qint64> &override,
    qint64 fallback)
{
    // The range is checked after the fallbacks, so a port of 0 on the event leaves the key out
    // even when the setting holds 9000.
    const qint64 port = nearestInteger(event, key).value_or(override.value_or(fallback));
    if (port > 0)
        values.insert(key, static_cast<long long>(port));
}

/// The nearest text of `key` (even empty), else the strip's override (even empty), else a non-empty setting.
std::optional<QString> valueSource(
    const TesselObject &event, const QString &key, const std::optional<QString> &override, const QString &fallback)
{
    if (std::optional<QString> source = nearestText(event, key))
        return source;
    if (override)
        return override;
    return nonEmpty(fallback);
}

/// Adds the stream of `key` under `valueKey`, its offsets and points; the first value replaces `valueKey`.
void addStream(TesselDocument &document, TCDictionary &values, const TesselObject &event, const QString &key,
    const QString &valueKey, double rate, double quantum)
{
    // An event without a numeric duration asks for a stream of length 0.
    const double duration = DocumentPlayback::number(event.valueForKey(u"duration")).value_or(0);
    const std::optional<AutomationPointStream> stream
        = document.automationPointStream(event, key, duration, rate, quantum, std::nullopt);
    // Without points, the value the caller stored under `valueKey` stays as it was.
    if (!stream || stream->values.isEmpty())
        return;
    // For `oscValue` this fills `oscValue`, `oscValueOffsets` and `oscValuePoints`. The two lists
    // come from one stream and belong together.
    values.insert(valueKey, stream->values.first());
    values.insert(valueKey + QStringLiteral("Offsets"), DocumentPlayback::numberList(stream->offsets));
    values.insert(valueKey + QStringLiteral("Points"), DocumentPlayback::numberList(stream->values));
}

} // namespace

// Unlike `valueSource`, an empty text on the event or the strip does not end the search here; the
// next level is asked. None means that no level names a source, and `addControlValue` then stores
// nothing.
std::optional<QString> DocumentPlayback::midiValueSourceKey(const TesselObject &event, const Strip &strip)
{
    if (const auto source = nonEmpty(nearestText(event, u"midiValueSource")))
        return source;
    if (const auto source = nonEmpty(strip.midiValueSourceOverride))
        return source;
    return nonEmpty(m_document.settings().defaultMIDIValueSource);
}

void DocumentPlayback::addControlValue(
    TCDictionary &values, const TesselObject &event, const std::optional<QString> &parameterKey, double quantum)
{
    if (!parameterKey)
        return;
    // The coerced number decides whether there is a value at all, but a value that is already a
    // number is stored as it stands and keeps its own number type. Only other values, such as
    // numeric texts, are replaced by the double.
    if (const std::optional<double> own = InspectorKeyTables::coerceNumber(event.valueForKey(*parameterKey))) {
        const TCValue ownValue = event.valueForKey(*parameterKey);
        values.insert(QStringLiteral("ctlValue"), ownValue.isNumber() ? ownValue : TCValue(*own));
    }
    // Must follow the insertion above: the stream's first point has to replace the event's own
    // value, not the other way round.
    addStream(m_document, values, event, *parameterKey, QStringLiteral("ctlValue"),
        m_document.settings().automationRateMIDI, quantum);
}

TCDictionary DocumentPlayback::midiValues(const TesselObject &event, const Strip &strip)
{
    const DocumentSettings &settings = m_document.settings();
    TCDictionary values;
    const QString message
        = nearestText(event, u"midiMessage").value_or(strip.midiMessageOverride.value_or(settings.defaultMIDIMessage));
    values.insert(QStringLiteral("midiMessage"), message);
    // Only the setting is reduced by 1; the event's and the strip's channels are taken as they
    // are. A setting of 10 gives 9, the same as a stored 9 on the event.
    const qint64 channel = nearestInteger(event, u"midiChannel")
                               .value_or(strip.midiChannelOverride.value_or(settings.defaultMIDIChannel - 1));
    values.insert(QStringLiteral("midiChannel"), static_cast<long long>(channel));
    if (message == u"cc") {
        const qint64 controller = nearestInteger(event, u"ctlId")
                                      .value_or(strip.ctlIdOverride.value_or(settings.defaultMIDIControllerNumber));
        values.insert(QStringLiteral("ctlId"), static_cast<long long>(controller));
        addControlValue(values, event, midiValueSourceKey(event, strip), 1);
    } else if (message == u"pb") {
        // The quantum is one of 16383 steps across a span of 2, about 0.000122, where the other
        // two control messages use whole steps.
        addControlValue(values, event, midiValueSourceKey(event, strip), 2.0 / 16383.0);
    } else if (message == u"pc") {
        addControlValue(values, event, midiValueSourceKey(event, strip), 1);
    } else {
        // Any message other than the three above is handled as a note. The test asks whether a
        // number is present, not whether it is non-zero, so a pitch or volume of 0 is kept. The
        // velocity limits are stored even when both are missing.
        if (const TCValue pitch = event.valueForKey(u"pitch"); number(pitch))
            values.insert(QStringLiteral("pitch"), pitch);
        if (const TCValue volume = event.valueForKey(u"volume"); number(volume))
            values.insert(QStringLiteral("volume"), volume);
        values.insert(QStringLiteral("velocityFloorDB"), settings.midiVelocityFloorDB);
        values.insert(QStringLiteral("velocityCeilingDB"), settings.midiVelocityCeilingDB);
    }
    return values;
}

// Numbers and booleans pass unchanged, and text that reads as a number becomes one: "0.5" gives
// 0.5, while "red" stays text. Any other kind of value gives none, so no OSC value is stored for
// it.
std::optional<TCValue> DocumentPlayback::coerceOSCValue(const std::optional<TCValue> &value)
{
    if (!value)
        return std::nullopt;
    if (value->isNumber() || value->isBoolean())
        return value;
    if (value->isText()) {
        if (const std::optional<double> parsed = InspectorKeyTables::coerceNumber(*value))
            return TCValue(*parsed);
        return value;
    }
    return std::nullopt;
}

TCDictionary DocumentPlayback::oscValues(const TesselObject &event, const Strip &strip)
{
    const DocumentSettings &settings = m_document.settings();
    TCDictionary values;
    addText(values, event, QStringLiteral("oscIPAddress"), strip.oscIPAddressOverride, settings.defaultOSCIPAddress);
    addPort(values, event, QStringLiteral("oscPort"), strip.oscPortOverride, settings.defaultOSCPort);
    addText(values, event, QStringLiteral("oscAddress"), strip.oscAddressOverride, settings.defaultOSCAddress);
    const std::optional<QString> source = valueSource(
        event, QStringLiteral("oscValueSource"), strip.oscValueSourceOverride, settings.defaultOSCValueSource);
    QString type;
    // The type comes from the event alone, without a strip override or setting. Spaces and tabs
    // are trimmed first, so " s " is stored as "s" and also matches the comparison further down; a
    // type of blanks alone is not stored.
    if (const std::optional<QString> stored = nearestText(event, u"oscType")) {
        type = *stored;
        while (!type.isEmpty() && (type.front() == u' ' || type.front() == u'\t'))
            type.remove(0, 1);
        while (!type.isEmpty() && (type.back() == u' ' || type.back() == u'\t'))
            type.chop(1);
        if (!type.isEmpty())
            values.insert(QStringLiteral("oscType"), type);
    }
    // Without a source the destination and type are still returned, only without a value.
    if (!source)
        return values;
    const TCValue own = event.valueForKey(*source);
    // An explicit string type, in either case, keeps numeric-looking text as text: "12" stays "12"
    // here, where `coerceOSCValue` would make it the number 12. Empty text takes the other branch.
    if (type.compare(u"s", Qt::CaseInsensitive) == 0 && own.isText() && !own.textView().isEmpty())
        values.insert(QStringLiteral("oscValue"), own);
    else if (const std::optional<TCValue> coerced
        = coerceOSCValue(own.isNull() ? std::nullopt : std::optional<TCValue>(own)))
        values.insert(QStringLiteral("oscValue"), *coerced);
    addStream(m_document, values, event, *source, QStringLiteral("oscValue"), settings.automationRateOSC, 1e-9);
    return values;
}

TCDictionary DocumentPlayback::dmxValues(const TesselObject &event, const Strip &strip)
{
    const DocumentSettings &settings = m_document.settings();
    TCDictionary values;
    // Stored even when empty, unlike the texts that go through `addText`.
    values.insert(QStringLiteral("dmxTransport"),
        nearestText(event, u"dmxTransport")
            .value_or(strip.dmxTransportOverride.value_or(settings.defaultDMXTransport)));
    addText(values, event, QStringLiteral("dmxIPAddress"), strip.dmxIPAddressOverride, settings.defaultDMXIPAddress);
    addPort(values, event, QStringLiteral("dmxPort"), strip.dmxPortOverride, settings.defaultDMXPort);
    // The universe is stored without a range check, so 0 is kept, where `addPort` would drop it.
    values.insert(QStringLiteral("dmxUniverse"),
        static_cast<long long>(nearestInteger(event, u"dmxUniverse")
                                   .value_or(strip.dmxUniverseOverride.value_or(settings.defaultDMXUniverse))));
    addText(values, event, QStringLiteral("dmxSerialDevice"), strip.dmxSerialDeviceOverride,
        settings.defaultDMXSerialDevice);
    const qint64 channel
        = nearestInteger(event, u"dmxChannel").value_or(strip.dmxChannelOverride.value_or(settings.defaultDMXChannel));
    // A channel outside 1 to 512 is left out, not clamped: 0 or 513 gives no `dmxChannel`. Since
    // the check follows the fallbacks, a bad channel on the event does not bring back the strip's
    // or the setting's.
    if (channel >= 1 && channel <= 512)
        values.insert(QStringLiteral("dmxChannel"), static_cast<long long>(channel));
    const std::optional<QString> source = valueSource(
        event, QStringLiteral("dmxValueSource"), strip.dmxValueSourceOverride, settings.defaultDMXValueSource);
    if (!source)
        return values;
    const TCValue own = event.valueForKey(*source);
    if (const std::optional<double> value = InspectorKeyTables::coerceNumber(own))
        values.insert(QStringLiteral("dmxValue"), own.isNumber() ? own : TCValue(*value));
    addStream(m_document, values, event, *source, QStringLiteral("dmxValue"), settings.automationRateDMX, 1);
    return values;
}

// The command and its value source have no document setting behind them; only the kind has. A
// missing or empty command leaves out both the command and the value, but the kind is always
// stored. No automation stream is added.
TCDictionary DocumentPlayback::shellValues(const TesselObject &event, const Strip &strip)
{
    TCDictionary values;
    std::optional<QString> command = nearestText(event, u"shellCommand");
    if (!command)
        command = strip.shellCommandOverride;
    std::optional<QString> source = nearestText(event, u"shellValueSource");
    if (!source)
        source = strip.shellValueSourceOverride;
    std::optional<QString> kind = nearestText(event, u"shellKind");
    if (!kind)
        kind = strip.shellKindOverride;
    // Settled before the command, because the shell's path, which decides how the command is made
    // to read the value, is derived from it.
    const TCValue shellKind(kind.value_or(m_document.settings().defaultShellKind));
    if (command && !command->isEmpty()) {
        // The value travels in the command's environment, never in its text: a name holding "$(…)" or
        // a quote is then only ever printed.
        if (source && !source->isEmpty() && event.hasValueForKey(*source)) {
            values.insert(
                QStringLiteral("shellValue"), InspectorKeyTables::displayString(event.valueForKey(*source)));
            *command = ShellPlayer::commandReadingValue(*command, ShellPlayer::pathForShellKind(&shellKind));
        }
        values.insert(QStringLiteral("shellCommand"), *command);
    }
    values.insert(QStringLiteral("shellKind"), shellKind);
    return values;
}
