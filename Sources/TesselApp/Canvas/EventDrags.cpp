/*
 * Applies drag deltas to the selected events: moves in time and value, changes of length,
 * glissando edges and annotation heights. The edits share one pattern: pass forEachChild the ids,
 * a set of keys and a lambda that rewrites one event from its stored numbers, so a delta is
 * relative to what the event holds at that moment. Glissando range drags also keep state between
 * calls, namely which edge each event is held by. beginRangeResize sets that state up and has to
 * run before the first range step of a drag.
 */
#include "TesselApp/Canvas/TesselCanvas.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <algorithm>
#include <cmath>

namespace {

const QString startKey = QStringLiteral("start");
const QString durationKey = QStringLiteral("duration");
const QString frequencyKey = QStringLiteral("frequency");
const QString frequencyBKey = QStringLiteral("frequencyB");
const QString pitchFKey = QStringLiteral("pitchF");
const QString pitchRangeKey = QStringLiteral("pitchRange");
const QString glissDirKey = QStringLiteral("glissDir");
const QString annotationHeightKey = QStringLiteral("annotationHeight");
const QString resizingKey = QStringLiteral("resizingX");

/// The stored value as a number when it is one (booleans count), else none.
std::optional<double> number(const TesselObject &object, const QString &key)
{
    const TCValue *value = object.dictionary().find(key);
    if (!value || !(value->isNumber() || value->isBoolean()))
        return std::nullopt;
    return value->realValue();
}

double numberOr(const TesselObject &object, const QString &key, double fallback)
{
    return number(object, key).value_or(fallback);
}

// A NaN or infinite delta becomes 0, which the callers then treat as no movement.
double finiteOrZero(double delta)
{
    return std::isfinite(delta) ? delta : 0;
}

/// The start moved by `delta`, never below 0.
void shiftStart(TesselObject &event, double delta)
{
    // A missing start counts as 0. Each event is limited on its own: with a delta of -0.5, starts
    // of 0.2 and 1.0 become 0 and 0.5.
    const double start = numberOr(event, startKey, 0) + delta;
    event.setValueForKey(TCValue(start < 0 ? 0.0 : start), TCKey(startKey));
}

/// A folded event scales its children with its length only while "resizingX" is set.
void writeDuration(TesselObject &event, double duration)
{
    if (event.subObjects().empty()) {
        event.setValueForKey(TCValue(duration), TCKey(durationKey));
        return;
    }
    // The order matters: flag on, length written, flag off. A flag left in place would make later
    // length writes scale the children as well.
    event.setValueForKey(TCValue(true), TCKey(resizingKey));
    event.setValueForKey(TCValue(duration), TCKey(durationKey));
    event.removeObjectForKey(TCKey(resizingKey));
}

double limitedToEdgeRange(double pitch)
{
    const auto &[lowest, highest] = TesselCanvas::glissandoEdgeRange();
    return std::clamp(pitch, lowest, highest);
}

// Stores a band as its width plus its lower edge, the edge converted from pitch to frequency.
// Callers pass low <= high, so the width is not negative: 60 and 67 give a pitchRange of 7 and the
// frequency of pitch 60.
void setBand(TesselObject &event, double low, double high)
{
    event.setValueForKey(TCValue(high - low), TCKey(pitchRangeKey));
    event.setValueForKey(TCValue(TesselObject::mToF(low)), TCKey(frequencyKey));
}

} // namespace

void TesselCanvas::move(const QSet<QString> &ids, double deltaSeconds, double deltaValue)
{
    // A delta that is no finite number would write NaN or infinity into the events.
    deltaSeconds = finiteOrZero(deltaSeconds);
    deltaValue = finiteOrZero(deltaValue);
    DocumentStrips &strips = m_document.strips();
    // Without an active strip the id is empty, the value key is the one resolved for that empty
    // id, and no clamp applies.
    const QString stripID = strips.activeStripID().value_or(QString());
    const QString valueKey = strips.resolvedContainerTypeSpec(stripID).valueKey;
    const std::optional<Strip::ValueRange> clamp
        = strips.activeStripID() ? strips.effectiveClampRange(stripID) : std::nullopt;

    // Only the keys this call will write are listed, so a purely horizontal drag names just the
    // start.
    QSet<QString> keys;
    if (deltaSeconds != 0)
        keys.insert(startKey);
    if (deltaValue != 0)
        keys.insert(valueKey);
    // An event with no stored opacity counts as 100, so a delta of -20 stores 80. Other value keys
    // count from 0.
    const double fallback = valueKey == u"opacity" ? 100 : 0;
    forEachChild(ids, keys, [&](TesselObject &event) {
        if (deltaSeconds != 0)
            shiftStart(event, deltaSeconds);
        if (deltaValue != 0) {
            double value = numberOr(event, valueKey, fallback) + deltaValue;
            // With a range of 0 to 100, 95 + 10 is stored as 100. Should the bounds ever be
            // reversed, the upper one wins, where std::clamp would be undefined.
            if (clamp)
                value = std::min(std::max(value, clamp->first), clamp->second);
            event.setValueForKey(TCValue(value), TCKey(valueKey));
        }
    });
}

// Shifts both ends of a glissando by the same pitch distance, so its width in pitch stays as it
// was.
void TesselCanvas::moveGlissandoPreservingRange(const QSet<QString> &ids, double deltaSeconds, double deltaValue)
{
    deltaSeconds = finiteOrZero(deltaSeconds);
    deltaValue = finiteOrZero(deltaValue);
    QSet<QString> keys{frequencyBKey};
    if (deltaSeconds != 0)
        keys.insert(startKey);
    if (deltaValue != 0)
        keys.insert(pitchFKey);
    forEachChild(ids, keys, [&](TesselObject &event) {
        if (deltaSeconds != 0)
            shiftStart(event, deltaSeconds);
        if (deltaValue == 0)
            return;
        event.setValueForKey(TCValue(numberOr(event, pitchFKey, 0) + deltaValue), TCKey(pitchFKey));
        // frequencyB holds a frequency while the delta is in pitch, so it is converted, shifted
        // and converted back. Adding the delta to the frequency itself would change the interval.
        // Without a numeric frequencyB, only pitchF moves.
        if (const std::optional<double> upper = number(event, frequencyBKey))
            event.setValueForKey(
                TCValue(TesselObject::mToF(TesselObject::fToMD(*upper) + deltaValue)), TCKey(frequencyBKey));
    });
}

void TesselCanvas::resize(const QSet<QString> &ids, double deltaSeconds)
{
    // The start stays put and only the end moves. A length of 2 with a delta of -3 gives -1, which
    // is stored as 0.001.
    forEachChild(ids, {durationKey, startKey}, [&](TesselObject &event) {
        const double duration = numberOr(event, durationKey, 0) + deltaSeconds;
        // std::max would keep a NaN that comes first; this comparison turns it into the minimum.
        writeDuration(event, duration >= 0.001 ? duration : 0.001);
    });
}

void TesselCanvas::trimStart(const QSet<QString> &ids, double deltaSeconds)
{
    // std::min(x, NaN) is x: a NaN would trim as far as the event allows.
    deltaSeconds = finiteOrZero(deltaSeconds);
    forEachChild(ids, {durationKey, startKey}, [&](TesselObject &event) {
        const double start = numberOr(event, startKey, 0);
        const double duration = numberOr(event, durationKey, 0);
        // Limits the trim so that the start stays at or above 0 and at least 0.001 of length
        // remains. For start 1 and length 2, a delta of 3 is cut to 1.999 and a delta of -4 to -1.
        // The same amount is taken from the length and added to the start, so the end does not
        // move.
        const double effective = std::max(-start, std::min(duration - 0.001, deltaSeconds));
        if (effective == 0)
            return;
        writeDuration(event, duration - effective);
        event.setValueForKey(TCValue(start + effective), TCKey(startKey));
    });
}

void TesselCanvas::resizeEventRange(const QSet<QString> &ids, double deltaValue)
{
    // The delta means points on an Annotation layer and pitch everywhere else, including when
    // there is no active layer.
    const StripLayer *layer = activeLayer();
    if (layer && layer->containerType == u"Annotation")
        resizeAnnotationHeight(ids, deltaValue);
    else
        resizeGlissandoRange(ids, deltaValue);
}

void TesselCanvas::resizeGlissandoRange(const QSet<QString> &ids, double deltaValue)
{
    forEachChild(ids, {pitchRangeKey, frequencyBKey, frequencyKey, glissDirKey}, [&](TesselObject &event) {
        // An event with neither frequency key is left alone. One with only the lower frequency
        // gets its second entry before the edge is moved.
        if (!event.dictionary().find(frequencyBKey)) {
            if (!event.dictionary().find(frequencyKey))
                return;
            event.createFreqBEntry();
        }
        const QString id = event.uuid();
        // Remembered per event because each one crosses its other edge at its own moment. The
        // first step of a drag falls back to the edge that was grabbed.
        const bool held = glissandoHeldEdge.value(id, glissandoDragGrabsUpper);
        glissandoHeldEdge.insert(id, moveGlissandoEdge(event, held, deltaValue));
    });
}

void TesselCanvas::resizeAnnotationHeight(const QSet<QString> &ids, double deltaPoints)
{
    deltaPoints = finiteOrZero(deltaPoints);
    const std::optional<QString> &stripID = m_document.strips().activeStripID();
    const StripLayer *layer = activeLayer();
    // Used for events that store no height: the layer's default, or three text lines plus 6 when
    // there is no strip or layer.
    const double fallback = stripID && layer ? defaultAnnotationHeight(*stripID, layer->id)
                                             : 3 * TesselEventFont::defaultFont().lineHeight() + 6;
    forEachChild(ids, {annotationHeightKey}, [&](TesselObject &event) {
        const double height = numberOr(event, annotationHeightKey, fallback) + deltaPoints;
        // A height of 14 with a delta of -8 would be 6 and is stored as 10.
        event.setValueForKey(TCValue(height > 10 ? height : 10.0), TCKey(annotationHeightKey));
    });
}

const std::pair<double, double> &TesselCanvas::glissandoEdgeRange()
{
    static const std::pair<double, double> range{1.0, TesselObject::fToMD(20000)};
    return range;
}

// Moves one edge in pitch and returns the edge held afterwards, true for the upper. Dragging an
// edge past the other swaps their roles: with a band of 60 to 67 and the upper edge held, a delta
// of -10 gives 57, so the band becomes 57 to 60, the direction is negated and false is returned.
// The next step then moves the lower edge.
bool TesselCanvas::moveGlissandoEdge(TesselObject &event, bool upper, double delta)
{
    const std::optional<double> frequency = number(event, frequencyKey);
    // Zero and negative frequencies have no pitch, and a NaN fails the > 0 test too. The event and
    // the held edge stay unchanged.
    if (!frequency || !(*frequency > 0) || !std::isfinite(delta))
        return upper;
    const double f = *frequency;
    const double fB = numberOr(event, frequencyBKey, f);
    const double lo = TesselObject::fToMD(f);
    // A frequencyB below the frequency counts as a band of zero width.
    const double hi = TesselObject::fToMD(std::max(f, fB));
    const TCValue *storedDirection = event.dictionary().find(glissDirKey);
    const std::int64_t direction = storedDirection && (storedDirection->isNumber() || storedDirection->isBoolean())
        ? storedDirection->integerValue()
        : 1;
    // Keeps its sign despite the name: -1 stays -1, so a crossing turns it into 1. A stored 0
    // becomes 1, since negating 0 would give no direction.
    const std::int64_t magnitude = direction == 0 ? 1 : direction;

    if (upper) {
        const double newHi = limitedToEdgeRange(hi + delta);
        // Without a crossing the lower edge stays, so the width alone is written. Meeting the
        // other edge exactly is allowed and gives width 0.
        if (newHi >= lo) {
            event.setValueForKey(TCValue(newHi - lo), TCKey(pitchRangeKey));
            if (newHi > lo && direction == 0)
                event.setValueForKey(TCValue(magnitude), TCKey(glissDirKey));
            return true;
        }
        setBand(event, newHi, lo);
        event.setValueForKey(TCValue(-magnitude), TCKey(glissDirKey));
        return false;
    }
    const double newLo = limitedToEdgeRange(lo + delta);
    // Here the frequency itself moves, so width and lower edge are both rewritten to keep the
    // upper edge in place.
    if (newLo <= hi) {
        setBand(event, newLo, hi);
        if (newLo < hi && direction == 0)
            event.setValueForKey(TCValue(magnitude), TCKey(glissDirKey));
        return false;
    }
    setBand(event, hi, newLo);
    event.setValueForKey(TCValue(-magnitude), TCKey(glissDirKey));
    return true;
}

void TesselCanvas::beginRangeResize(bool upper)
{
    glissandoDragGrabsUpper = upper;
    // Edges remembered from the previous drag may have swapped, and would otherwise override the
    // edge grabbed now.
    glissandoHeldEdge.clear();
}
