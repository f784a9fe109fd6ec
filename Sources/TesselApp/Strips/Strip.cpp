/*
 * Converts strips and their layers to and from TCValue dictionaries. toValue writes plain fields
 * every time and optional fields only when set, while fromValue reads the same keys back and
 * yields either a complete object or nothing. A strip nests its layers as an array, so one
 * unreadable layer makes the whole strip unreadable. The key names appear in codingKeys, toValue
 * and fromValue, and a field added to one needs adding to the other two.
 */
#include "TesselApp/Strips/Strip.h"

using namespace SessionValueReading;

namespace {

// Gives integer reading a single fixed signature, so that it can be passed by name as the reader
// for optional integer fields.
bool readIntegerValue(const TCValue &value, qint64 &out)
{
    return readInteger(value, out);
}
// The instrument id has no empty value, so it is read beside the generic readers.
bool readInstrument(const TCDictionary &record, std::optional<CsoundInstrumentID> &out)
{
    const TCValue *value = record.find(u"csoundInstrumentOverride");
    // An absent key is a success and leaves out empty, matching toValue, which writes no key for
    // an unset override. A key that is present but can't be converted fails the read, and with it
    // the whole strip.
    if (value == nullptr)
        return true;
    out = CsoundInstrumentID::fromValue(*value);
    return out.has_value();
}

// An unset field leaves no key at all instead of a null or default value, so reading can tell
// unset from empty text, 0 or false.
template <class T> void putOptional(TCDictionary &record, const char *key, const std::optional<T> &value)
{
    if (value)
        record.insert(TCKey(key), TCValue(*value));
}
// Overload resolution prefers this non-template over the template for qint64, so integer overrides
// reach TCValue explicitly as long long.
void putOptional(TCDictionary &record, const char *key, const std::optional<qint64> &value)
{
    if (value)
        record.insert(TCKey(key), TCValue(static_cast<long long>(*value)));
}

} // namespace

// The list is built once, on the first call, and callers share that instance by reference. It
// names the same keys that toValue can write.
const QStringList &StripLayer::codingKeys()
{
    static const QStringList keys{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("containerType"),
        QStringLiteral("objectID"), QStringLiteral("hidden"), QStringLiteral("snapXEnabled"),
        QStringLiteral("snapXStep"), QStringLiteral("snapYEnabled"), QStringLiteral("snapYStep")};
    return keys;
}

// An empty layer is recognised by its missing objectID key; all other keys are written even when
// they hold defaults, because fromValue requires them.
TCValue StripLayer::toValue() const
{
    TCDictionary record;
    record.insert(TCKey("id"), TCValue(id));
    record.insert(TCKey("name"), TCValue(name));
    record.insert(TCKey("containerType"), TCValue(containerType));
    putOptional(record, "objectID", objectID);
    record.insert(TCKey("hidden"), TCValue(hidden));
    record.insert(TCKey("snapXEnabled"), TCValue(snapXEnabled));
    record.insert(TCKey("snapXStep"), TCValue(snapXStep));
    record.insert(TCKey("snapYEnabled"), TCValue(snapYEnabled));
    record.insert(TCKey("snapYStep"), TCValue(snapYStep));
    return TCValue(std::move(record));
}

std::optional<StripLayer> StripLayer::fromValue(const TCValue &value)
{
    if (!value.isDictionary())
        return std::nullopt;
    const TCDictionary &r = value.dictionary();
    StripLayer layer;
    // The chain stops at the first field that fails, leaving layer partly filled, which is
    // harmless since it is then discarded. The snap steps aren't given bounds here as a strip's
    // height is; the snapping code instead ignores a step that is zero, negative or not finite.
    const bool ok = required(r, u"id", layer.id, readText) && required(r, u"name", layer.name, readText)
        && required(r, u"containerType", layer.containerType, readText)
        && optional(r, u"objectID", layer.objectID, readText) && required(r, u"hidden", layer.hidden, readFlag)
        && required(r, u"snapXEnabled", layer.snapXEnabled, readFlag)
        && required(r, u"snapXStep", layer.snapXStep, readReal)
        && required(r, u"snapYEnabled", layer.snapYEnabled, readFlag)
        && required(r, u"snapYStep", layer.snapYStep, readReal);
    if (!ok)
        return std::nullopt;
    return layer;
}

const QStringList &Strip::codingKeys()
{
    // Adjacent literals are joined before the split, so the space ending each piece separates two
    // keys. Without the one after flipsValueAxis, the list would hold flipsValueAxisplayerKind in
    // place of two names. The last piece has no trailing space, because split keeps empty parts by
    // default and would add an empty key.
    static const QStringList keys = QStringLiteral(
        "id name layers activeLayerID height valueWindow clampRange showGrid flexParameterKey flipsValueAxis "
        "playerKind muted solo audioFileNameOverride videoFileNameOverride midiChannelOverride "
        "midiMessageOverride ctlIdOverride midiValueSourceOverride oscIPAddressOverride oscPortOverride "
        "oscAddressOverride oscValueSourceOverride dmxTransportOverride dmxSerialDeviceOverride "
        "dmxIPAddressOverride dmxPortOverride dmxUniverseOverride dmxChannelOverride dmxValueSourceOverride "
        "shellKindOverride shellCommandOverride shellValueSourceOverride csoundInstrumentOverride "
        "csoundInstrumentGroup")
                                        .split(u' ');
    return keys;
}

// Builds the record field by field, handing layers to StripLayer::toValue. What is stored is the
// strip's own state: an override that isn't set is left out, not replaced by the value that would
// apply in its place.
TCValue Strip::toValue() const
{
    TCDictionary r;
    r.insert(TCKey("id"), TCValue(id));
    r.insert(TCKey("name"), TCValue(name));
    TCArray layerValues;
    layerValues.reserve(layers.size());
    // Array order is the layer order, which matters because loading into a new layer prepends it
    // and drop planning takes the first match. The array is written even when it is empty, since
    // fromValue rejects a strip without it.
    for (const StripLayer &layer : layers)
        layerValues.append(layer.toValue());
    r.insert(TCKey("layers"), TCValue(std::move(layerValues)));
    putOptional(r, "activeLayerID", activeLayerID);
    r.insert(TCKey("height"), TCValue(height));
    // Ranges go through rangeValue, so they can't use putOptional, which passes the content
    // straight to TCValue.
    if (valueWindow)
        r.insert(TCKey("valueWindow"), rangeValue(*valueWindow));
    if (clampRange)
        r.insert(TCKey("clampRange"), rangeValue(*clampRange));
    r.insert(TCKey("showGrid"), TCValue(showGrid));
    putOptional(r, "flexParameterKey", flexParameterKey);
    // This flag has three states: unset, false and true. A stored false is therefore written out
    // and isn't the same as a missing key.
    putOptional(r, "flipsValueAxis", flipsValueAxis);
    putOptional(r, "playerKind", playerKind);
    r.insert(TCKey("muted"), TCValue(muted));
    r.insert(TCKey("solo"), TCValue(solo));
    putOptional(r, "audioFileNameOverride", audioFileNameOverride);
    putOptional(r, "videoFileNameOverride", videoFileNameOverride);
    putOptional(r, "midiChannelOverride", midiChannelOverride);
    putOptional(r, "midiMessageOverride", midiMessageOverride);
    putOptional(r, "ctlIdOverride", ctlIdOverride);
    putOptional(r, "midiValueSourceOverride", midiValueSourceOverride);
    putOptional(r, "oscIPAddressOverride", oscIPAddressOverride);
    putOptional(r, "oscPortOverride", oscPortOverride);
    putOptional(r, "oscAddressOverride", oscAddressOverride);
    putOptional(r, "oscValueSourceOverride", oscValueSourceOverride);
    putOptional(r, "dmxTransportOverride", dmxTransportOverride);
    putOptional(r, "dmxSerialDeviceOverride", dmxSerialDeviceOverride);
    putOptional(r, "dmxIPAddressOverride", dmxIPAddressOverride);
    putOptional(r, "dmxPortOverride", dmxPortOverride);
    putOptional(r, "dmxUniverseOverride", dmxUniverseOverride);
    putOptional(r, "dmxChannelOverride", dmxChannelOverride);
    putOptional(r, "dmxValueSourceOverride", dmxValueSourceOverride);
    putOptional(r, "shellKindOverride", shellKindOverride);
    putOptional(r, "shellCommandOverride", shellCommandOverride);
    putOptional(r, "shellValueSourceOverride", shellValueSourceOverride);
    // The instrument id supplies its own conversion, the counterpart of
    // CsoundInstrumentID::fromValue in readInstrument.
    if (csoundInstrumentOverride)
        r.insert(TCKey("csoundInstrumentOverride"), csoundInstrumentOverride->toValue());
    putOptional(r, "csoundInstrumentGroup", csoundInstrumentGroup);
    return TCValue(std::move(r));
}

// Strict about structure: a value that isn't a dictionary, a missing required key or a field its
// reader rejects gives an empty result. Callers never receive a partly read strip, because s is
// local until every check has passed.
std::optional<Strip> Strip::fromValue(const TCValue &value)
{
    if (!value.isDictionary())
        return std::nullopt;
    const TCDictionary &r = value.dictionary();
    Strip s;
    // A missing layers key or a value of another type fails, while an empty array is valid and
    // gives a strip without layers.
    const TCValue *layerValues = r.find(u"layers");
    if (layerValues == nullptr || !layerValues->isArray())
        return std::nullopt;
    // Skipping a bad layer would silently drop content, so the first failure ends the read.
    // Appending keeps the stored order.
    for (const TCValue &layerValue : layerValues->array()) {
        auto layer = StripLayer::fromValue(layerValue);
        if (!layer)
            return std::nullopt;
        s.layers.append(std::move(*layer));
    }
    // Fields are read left to right and the first failure stops the rest. Height has a reader
    // built from a minimum, a maximum and a fallback, unlike the other numbers here. activeLayerID
    // is read as plain text and not compared with the layers loaded above, so code using it must
    // be ready for an id that matches none, as poolDropPlan is.
    const bool ok = required(r, u"id", s.id, readText) && required(r, u"name", s.name, readText)
        && optional(r, u"activeLayerID", s.activeLayerID, readText)
        && required(r, u"height", s.height, clampedReal(minimumHeight, maximumHeight, fallbackHeight, u"height"))
        && optionalRange(r, u"valueWindow", s.valueWindow) && optionalRange(r, u"clampRange", s.clampRange)
        && required(r, u"showGrid", s.showGrid, readFlag)
        && optional(r, u"flexParameterKey", s.flexParameterKey, readText)
        && optional(r, u"flipsValueAxis", s.flipsValueAxis, readFlag)
        && optional(r, u"playerKind", s.playerKind, readText) && required(r, u"muted", s.muted, readFlag)
        && required(r, u"solo", s.solo, readFlag)
        && optional(r, u"audioFileNameOverride", s.audioFileNameOverride, readText)
        && optional(r, u"videoFileNameOverride", s.videoFileNameOverride, readText)
        && optional(r, u"midiChannelOverride", s.midiChannelOverride, readIntegerValue)
        && optional(r, u"midiMessageOverride", s.midiMessageOverride, readText)
        && optional(r, u"ctlIdOverride", s.ctlIdOverride, readIntegerValue)
        && optional(r, u"midiValueSourceOverride", s.midiValueSourceOverride, readText)
        && optional(r, u"oscIPAddressOverride", s.oscIPAddressOverride, readText)
        && optional(r, u"oscPortOverride", s.oscPortOverride, readIntegerValue)
        && optional(r, u"oscAddressOverride", s.oscAddressOverride, readText)
        && optional(r, u"oscValueSourceOverride", s.oscValueSourceOverride, readText)
        && optional(r, u"dmxTransportOverride", s.dmxTransportOverride, readText)
        && optional(r, u"dmxSerialDeviceOverride", s.dmxSerialDeviceOverride, readText)
        && optional(r, u"dmxIPAddressOverride", s.dmxIPAddressOverride, readText)
        && optional(r, u"dmxPortOverride", s.dmxPortOverride, readIntegerValue)
        && optional(r, u"dmxUniverseOverride", s.dmxUniverseOverride, readIntegerValue)
        && optional(r, u"dmxChannelOverride", s.dmxChannelOverride, readIntegerValue)
        && optional(r, u"dmxValueSourceOverride", s.dmxValueSourceOverride, readText)
        && optional(r, u"shellKindOverride", s.shellKindOverride, readText)
        && optional(r, u"shellCommandOverride", s.shellCommandOverride, readText)
        && optional(r, u"shellValueSourceOverride", s.shellValueSourceOverride, readText)
        && readInstrument(r, s.csoundInstrumentOverride)
        && optional(r, u"csoundInstrumentGroup", s.csoundInstrumentGroup, readIntegerValue);
    if (!ok)
        return std::nullopt;
    return s;
}
