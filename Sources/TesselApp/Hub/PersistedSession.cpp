/*
 * Converts the workspace state to a property-list value and back, and that value to bytes. Saving
 * goes through toValue and encode, opening through decode and fromValue; a record stored as a
 * plain dictionary enters at fromValue directly. Reading is all or nothing: the caller gets a
 * complete session or none, never a half-filled one.
 */
#include "TesselApp/Hub/PersistedSession.h"

#include "TesselApp/Csound/CsoundDocumentPatch.h"
#include "TesselApp/Document/SessionValueReading.h"

#include <TesselCore/TCPropertyList.h>

using namespace SessionValueReading;

namespace {

// Leaves out untouched on failure, and the false it returns makes fromValue refuse the whole
// record.
bool readPanelKind(const TCValue &value, AuxiliaryPanelKind &out)
{
    if (!value.isText())
        return false;
    const auto kind = auxiliaryPanelKindFromRawString(value.textView());
    if (!kind)
        return false;
    out = *kind;
    return true;
}

template <class T> void put(TCDictionary &record, const char *key, const std::optional<T> &value)
{
    // Tests presence, not the value: a flag set to false is still written, and only an absent
    // field leaves its key out. That keeps "off" and "not stored" apart when the record is read
    // back.
    if (value)
        record.insert(TCKey(key), TCValue(*value));
}

} // namespace

const QStringList &PersistedSession::codingKeys()
{
    // One text split at its spaces, so every literal piece but the last must end with a space, or
    // two keys would merge into one. toValue and fromValue spell the keys out themselves: a new
    // field has to be added in all three places.
    static const QStringList keys = QStringLiteral(
        "strips activeStripID pixelsPerSecond scrollSeconds poolAuxiliaryKind inspectorAuxiliaryKind showPool "
        "showInspector showStripControls showPlaybackPanel outputSetup showNotationPreview notationPreviewWidth "
        "notationPreviewDetached notationPreviewAutoUpdate csoundPatch showsCsoundClassPicker windowFrame")
                                        .split(u' ');
    return keys;
}

TCValue PersistedSession::toValue() const
{
    TCDictionary r;
    TCArray stripValues;
    stripValues.reserve(strips.size());
    for (const Strip &strip : strips)
        stripValues.append(strip.toValue());
    // Written even when there are no strips, since fromValue refuses a record without this list.
    r.insert(TCKey("strips"), TCValue(std::move(stripValues)));
    put(r, "activeStripID", activeStripID);
    put(r, "pixelsPerSecond", pixelsPerSecond);
    put(r, "scrollSeconds", scrollSeconds);
    if (poolAuxiliaryKind)
        r.insert(TCKey("poolAuxiliaryKind"), TCValue(rawString(*poolAuxiliaryKind)));
    if (inspectorAuxiliaryKind)
        r.insert(TCKey("inspectorAuxiliaryKind"), TCValue(rawString(*inspectorAuxiliaryKind)));
    put(r, "showPool", showPool);
    put(r, "showInspector", showInspector);
    put(r, "showStripControls", showStripControls);
    put(r, "showPlaybackPanel", showPlaybackPanel);
    if (outputSetup)
        r.insert(TCKey("outputSetup"), outputSetup->toValue());
    put(r, "showNotationPreview", showNotationPreview);
    put(r, "notationPreviewWidth", notationPreviewWidth);
    put(r, "notationPreviewDetached", notationPreviewDetached);
    put(r, "notationPreviewAutoUpdate", notationPreviewAutoUpdate);
    if (csoundPatch)
        r.insert(TCKey("csoundPatch"), TCValue(csoundPatch->toValue()));
    put(r, "showsCsoundClassPicker", showsCsoundClassPicker);
    if (windowFrame)
        r.insert(TCKey("windowFrame"), windowFrame->toValue());
    return TCValue(std::move(r));
}

std::optional<PersistedSession> PersistedSession::fromValue(const TCValue &value)
{
    if (!value.isDictionary())
        return std::nullopt;
    const TCDictionary &r = value.dictionary();
    PersistedSession s;
    const TCValue *stripValues = r.find(u"strips");
    if (stripValues == nullptr || !stripValues->isArray())
        return std::nullopt;
    for (const TCValue &stripValue : stripValues->array()) {
        // The number of repairs noted before this strip is read marks where its own begin. With 2
        // noted earlier and 1 added by the strip, placeFrom gets 2 and so names the strip for the
        // third note only.
        const std::size_t noted = NotedRepairs::count();
        auto strip = Strip::fromValue(stripValue);
        if (!strip)
            return std::nullopt;
        // Must come before the append, which moves the strip and its name away.
        NotedRepairs::placeFrom(noted, QStringLiteral("strip ") + strip->name);
        s.strips.append(std::move(*strip));
    }
    // This reader and the two after it turn a parser's optional result into the form that
    // optional() expects: a bool for success, with the result in out.
    const auto readOutput = [](const TCValue &v, OutputSetup &out) {
        const auto setup = OutputSetup::fromValue(v);
        if (setup)
            out = *setup;
        return setup.has_value();
    };
    const auto readFrame = [](const TCValue &v, SavedWindowFrame &out) {
        const auto frame = SavedWindowFrame::fromValue(v);
        if (frame)
            out = *frame;
        return frame.has_value();
    };
    const auto readPatch = [](const TCValue &v, CsoundPatchSettings &out) {
        const auto settings = CsoundDocumentPatch::settingsFromValue(v);
        if (settings)
            out = *settings;
        return settings.has_value();
    };
    // The chain stops at the first field that is refused; what s holds by then is thrown away with
    // it. The zoom's last argument is the bound it must exceed to count at all: 0.5 is raised to 1
    // and 250000 lowered to 100000, but 0 reads as absent, and the view then keeps its own zoom.
    const bool ok = optional(r, u"activeStripID", s.activeStripID, readText)
        && optionalClampedReal(
            r, u"pixelsPerSecond", s.pixelsPerSecond, minimumPixelsPerSecond, maximumPixelsPerSecond, 0)
        && optionalClampedReal(r, u"scrollSeconds", s.scrollSeconds, 0, maximumScrollSeconds)
        && optional(r, u"poolAuxiliaryKind", s.poolAuxiliaryKind, readPanelKind)
        && optional(r, u"inspectorAuxiliaryKind", s.inspectorAuxiliaryKind, readPanelKind)
        && optional(r, u"showPool", s.showPool, readFlag) && optional(r, u"showInspector", s.showInspector, readFlag)
        && optional(r, u"showStripControls", s.showStripControls, readFlag)
        && optional(r, u"showPlaybackPanel", s.showPlaybackPanel, readFlag)
        && optional(r, u"outputSetup", s.outputSetup, readOutput)
        && optional(r, u"showNotationPreview", s.showNotationPreview, readFlag)
        && optionalClampedReal(r, u"notationPreviewWidth", s.notationPreviewWidth, 0, maximumPanelWidth)
        && optional(r, u"notationPreviewDetached", s.notationPreviewDetached, readFlag)
        && optional(r, u"notationPreviewAutoUpdate", s.notationPreviewAutoUpdate, readFlag)
        && optional(r, u"csoundPatch", s.csoundPatch, readPatch)
        && optional(r, u"showsCsoundClassPicker", s.showsCsoundClassPicker, readFlag)
        && optional(r, u"windowFrame", s.windowFrame, readFrame);
    if (!ok)
        return std::nullopt;
    return s;
}

// saveSession calls this without an error and takes empty bytes as the sign to leave the previous
// record in place.
QByteArray PersistedSession::encode(TesselError *error) const
{
    return TCPropertyList::writeBinary(toValue(), error);
}

std::optional<PersistedSession> PersistedSession::decode(const QByteArray &bytes)
{
    const TCValue value = TCPropertyList::read(bytes);
    // Bytes that are no property list and a list that makes no session both give nullopt.
    // restoreSession treats them alike: it keeps the original bytes, so that a later save can
    // write them back unchanged.
    if (value.isNull())
        return std::nullopt;
    return fromValue(value);
}
