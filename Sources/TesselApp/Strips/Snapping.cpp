/*
 * Rounds event times and values to a layer's snap grid after a move, after a resize and when a new
 * event is placed. X steps are stored in milliseconds while events hold seconds, so each use
 * divides by 1000. For Pitch and Glissando the Y step is in cents and is divided by 100 to match
 * the event values. setSnap changes the grid settings with undo, and the other methods read them
 * through the strip and layer ids.
 */
#include "TesselApp/Strips/DocumentStrips.h"

#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Document/TesselDocument.h"

#include <cmath>

namespace {

const StripLayer *findLayer(const Strip *strip, const QString &layerID)
{
    if (strip == nullptr)
        return nullptr;
    for (const StripLayer &layer : strip->layers)
        if (layer.id == layerID)
            return &layer;
    return nullptr;
}

/// A step that is not a positive finite number disables its rounding: an infinite step would
/// give nearest(s ÷ ∞) × ∞ = NaN.
bool usableStep(double step)
{
    return std::isfinite(step) && step > 0;
}

// Rounds to the nearest multiple of step: 1.3 with step 0.25 gives 5.2, rounds to 5 and returns
// 1.25. Halves go away from zero, so 0.375 becomes 0.5. An unusable step returns the value
// unchanged.
double snapped(double value, double step)
{
    return usableStep(step) ? std::round(value / step) * step : value;
}

// A missing or non-numeric value counts as 0, so snapping can write a number where none was
// stored.
double numberFor(const TesselObject &object, QAnyStringView key)
{
    const TCValue value = object.valueForKey(key);
    return value.isNumber() ? value.realValue() : 0;
}

// Cent is left out on purpose of the scaling: it shares the cent unit and default step of 100 with
// these types, but its step is applied undivided.
bool isPitchLike(const QString &type)
{
    return type == u"Pitch" || type == u"Glissando";
}

} // namespace

double DocumentStrips::defaultSnapYStep(QStringView type)
{
    if (type == u"Pitch" || type == u"Cent" || type == u"Glissando")
        return 100;
    if (type == u"Frequency")
        return 10;
    if (type == u"Opacity")
        return 5;
    // Volume and every type not named above end up here.
    return 1;
}

QString DocumentStrips::snapYUnit(QStringView type)
{
    if (type == u"Pitch" || type == u"Cent" || type == u"Glissando")
        return QStringLiteral("cent");
    if (type == u"Frequency")
        return QStringLiteral("Hz");
    if (type == u"Volume")
        return QStringLiteral("dB");
    if (type == u"Opacity")
        return QStringLiteral("%");
    return {};
}

void DocumentStrips::setSnap(
    const QString &stripID, const QString &layerID, bool xEnabled, double xStep, bool yEnabled, double yStep)
{
    Strip *s = mutableStrip(stripID);
    if (s == nullptr)
        return;
    StripLayer *layer = nullptr;
    for (StripLayer &candidate : s->layers)
        if (candidate.id == layerID) {
            layer = &candidate;
            break;
        }
    if (layer == nullptr)
        return;
    // Returning early when nothing changes avoids an empty undo step and a needless signal.
    if (layer->snapXEnabled == xEnabled && layer->snapXStep == xStep && layer->snapYEnabled == yEnabled
        && layer->snapYStep == yStep)
        return;
    const bool oldX = layer->snapXEnabled;
    const double oldXStep = layer->snapXStep;
    const bool oldY = layer->snapYEnabled;
    const double oldYStep = layer->snapYStep;
    layer->snapXEnabled = xEnabled;
    layer->snapXStep = xStep;
    layer->snapYEnabled = yEnabled;
    layer->snapYStep = yStep;
    emit stripsChanged();
    if (m_document.undoManager && ContainerTypes::isMainThread()) {
        // Undo calls setSnap with the old settings, and that call registers the opposite change,
        // which gives redo. The lambda holds ids rather than the layer pointer, since the layer
        // may have moved or gone by then.
        m_document.undoManager->registerUndo(&m_document, [this, stripID, layerID, oldX, oldXStep, oldY, oldYStep] {
            Q_ASSERT(ContainerTypes::isMainThread());
            setSnap(stripID, layerID, oldX, oldXStep, oldY, oldYStep);
        });
        m_document.undoManager->setActionName(QStringLiteral("Snap"));
    }
}

void DocumentStrips::applySnapAfterMove(const QString &stripID, const QString &layerID, const QSet<QString> &ids)
{
    const StripLayer *layer = findLayer(strip(stripID), layerID);
    if (layer == nullptr || ids.isEmpty() || (!layer->snapXEnabled && !layer->snapYEnabled))
        return;
    const QString valueKey = resolvedContainerTypeSpec(stripID).valueKey;
    // A step of 100 cents becomes 1 in event values for the pitch-like types.
    const double valueStep
        = isPitchLike(effectiveContainerTypeName(stripID)) ? layer->snapYStep / 100 : layer->snapYStep;
    const double timeStep = layer->snapXStep / 1000;
    // These are the keys the walk is told about, so they have to match the ones the lambda writes
    // below.
    QSet<QString> keys;
    if (layer->snapXEnabled)
        keys.insert(QStringLiteral("start"));
    if (layer->snapYEnabled)
        keys.insert(valueKey);
    const bool x = layer->snapXEnabled;
    const bool y = layer->snapYEnabled;
    // The canvas's walk: it drops or protects locked events and keys, relays through aliases and
    // publishes through the edit throttle, as every other canvas edit does.
    m_document.canvas().forEachChild(ids, keys, [&](TesselObject &event) {
        if (x) {
            // Rounding can land before zero: -0.3 with step 0.25 gives -0.25, which is then raised
            // to 0.
            double s = snapped(numberFor(event, u"start"), timeStep);
            if (s < 0)
                s = 0;
            event.setValueForKey(TCValue(s), TCKey("start"));
        }
        if (y)
            event.setValueForKey(TCValue(snapped(numberFor(event, valueKey), valueStep)), TCKey(valueKey));
    });
}

// Snaps the end of the event, not its length, and leaves the start alone. With start 1.1, duration
// 0.5 and step 0.25, the end 1.6 snaps to 1.5 and the duration becomes 0.4. The Y settings play no
// part.
void DocumentStrips::applySnapAfterResize(const QString &stripID, const QString &layerID, const QSet<QString> &ids)
{
    const StripLayer *layer = findLayer(strip(stripID), layerID);
    if (layer == nullptr || ids.isEmpty() || !layer->snapXEnabled)
        return;
    const double step = layer->snapXStep / 1000;
    m_document.canvas().forEachChild(ids, {QStringLiteral("duration")}, [step](TesselObject &event) {
        const double start = numberFor(event, u"start");
        const double end = snapped(start + numberFor(event, u"duration"), step);
        // The end can snap to or before the start: start 1.1 and duration 0.01 give an end of 1.0.
        // The floor of 0.001 seconds keeps the duration positive.
        event.setValueForKey(TCValue(std::max(end - start, 0.001)), TCKey("duration"));
    });
}

// Applies the same scaling and zero floor as applySnapAfterMove, but to a bare point before an
// event exists. An unknown strip or layer returns the point untouched, and each axis is rounded
// only if its snap is on.
std::pair<double, double> DocumentStrips::snappedCreatePoint(
    const QString &stripID, const QString &layerID, double seconds, double value) const
{
    const StripLayer *layer = findLayer(strip(stripID), layerID);
    if (layer == nullptr)
        return {seconds, value};
    double t = seconds;
    if (layer->snapXEnabled) {
        t = snapped(t, layer->snapXStep / 1000);
        if (t < 0)
            t = 0;
    }
    double v = value;
    if (layer->snapYEnabled)
        v = snapped(v, isPitchLike(effectiveContainerTypeName(stripID)) ? layer->snapYStep / 100 : layer->snapYStep);
    return {t, v};
}
