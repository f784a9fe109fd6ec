/*
 * Works out which value range a strip shows and changes it by zooming or by fitting its events.
 * Reading goes from the live zoom to the stored window to a default for the strip's type. Zooming
 * shows its result through the live zoom store, whose callback writes the window to the document,
 * while birdsEye writes directly. Windows are checked with isUsable before they are shown or
 * stored.
 */
#include "TesselApp/Timeline/StripValueWindows.h"

#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Strips/BirdsEyeFit.h"
#include "TesselApp/Strips/ContainerTypes.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselApp/Timeline/LiveValueZoom.h"

#include <QtCore/QPointer>

#include <cmath>
#include <limits>

StripValueWindows::StripValueWindows(TesselDocument &document, LiveValueZoomStore &liveZooms)
    : m_document(document)
    , m_liveZooms(liveZooms)
{ }

bool StripValueWindows::isUsable(const Window &window)
{
    // Infinite and NaN bounds fail; equal bounds pass, so later code must cope with a span of
    // zero.
    return std::isfinite(window.first) && std::isfinite(window.second) && window.first <= window.second;
}

std::optional<StripValueWindows::Window> StripValueWindows::committedWindow(const Strip &strip)
{
    if (strip.valueWindow && isUsable(*strip.valueWindow))
        return strip.valueWindow;
    return std::nullopt;
}

StripValueWindows::Window StripValueWindows::currentValueWindow(const Strip &strip) const
{
    if (const LiveValueZoom *zoom = m_liveZooms.find(strip.id); zoom && zoom->window())
        return *zoom->window();
    if (const std::optional<Window> committed = committedWindow(strip))
        return *committed;
    return defaultValueWindow(strip);
}

StripValueWindows::Window StripValueWindows::defaultValueWindow(const Strip &strip) const
{
    // Panning strips are settled first, as their range depends on the output setup and strip
    // height and not on the active layer.
    if (ContainerTypes::isPanningStrip(strip))
        return DocumentStrips::panningDefaultWindow(m_document.viewState().outputSetup(), strip.height);
    const StripLayer *active = nullptr;
    for (const StripLayer &layer : strip.layers)
        if (strip.activeLayerID && layer.id == *strip.activeLayerID) {
            active = &layer;
            break;
        }
    // Reached with no active layer id or with one that matches no layer.
    if (active == nullptr)
        return dbWindow;
    const QString &type = active->containerType;
    const auto &specs = ContainerTypes::containerTypeSpecs();
    const auto tableRange = [&specs](const QString &name) {
        const auto it = specs.constFind(name);
        return it == specs.constEnd() ? dbWindow : it->defaultRange;
    };
    static const QStringList ownRange{QStringLiteral("Cent"), QStringLiteral("FFT(lin)"), QStringLiteral("Frequency"),
        QStringLiteral("Glissando"), QStringLiteral("Opacity"), QStringLiteral("Pitch"), QStringLiteral("PitchContour"),
        QStringLiteral("PitchGrid"), QStringLiteral("Structure")};
    if (ownRange.contains(type))
        return tableRange(type);
    // This type has no range of its own here and borrows the one for "Pitch".
    if (type == u"FFT(log)")
        return tableRange(QStringLiteral("Pitch"));
    if (ContainerTypes::isFlexibleContainerType(type)) {
        // For flexible layers the strip's resolved type decides, not the layer's; "Volume" takes
        // dbWindow and bypasses its spec.
        const DocumentStrips &strips = m_document.strips();
        if (strips.effectiveContainerTypeName(strip.id) == u"Volume")
            return dbWindow;
        return strips.resolvedContainerTypeSpec(strip.id).defaultRange;
    }
    return dbWindow;
}

bool StripValueWindows::isFlipped(const Strip &strip) const
{
    return ContainerTypes::isPanningStrip(strip) && strip.flipsValueAxis.value_or(true);
}

void StripValueWindows::zoom(const Strip &strip, double factor, std::optional<double> anchorValue)
{
    if (!std::isfinite(factor) || factor <= 0 || (anchorValue && !std::isfinite(*anchorValue)))
        return;
    const auto [lo, hi] = currentValueWindow(strip);
    // The tiny minimum keeps the division by span below from dividing by zero.
    const double span = std::max(hi - lo, std::numeric_limits<double>::denorm_min());
    const double n = std::max(span * factor, 1.0);
    Window next;
    // The anchor keeps its relative place. With 0…10, factor 0.5 and anchor 4, n is 5 and the
    // result is 2…7, with 4 still 40% of the way up.
    if (anchorValue) {
        const double lower = *anchorValue - n * (*anchorValue - lo) / span;
        next = {lower, lower + n};
    } else if (isFlipped(strip)) {
        next = {lo, lo + n};
    } else {
        next = {hi - n, hi};
    }
    if (!isUsable(next))
        return;
    // The callback may outlive both the document and the strip reference, so it holds a guarded
    // pointer and a copy of the id.
    const QPointer<TesselDocument> document(&m_document);
    const QString stripID = strip.id;
    m_liveZooms.zoom(strip.id).show(next, [document, stripID](const Window &window) {
        if (document)
            document->strips().setStripValueWindow(stripID, window);
    });
}

void StripValueWindows::zoomUnderY(double y, double rulerHeight, double stripsAreaHeight, double scrollOffsetY,
    double factor, const std::function<double(const Strip &)> &heightOf)
{
    const double inArea = y - rulerHeight;
    if (!(inArea >= 0 && inArea <= stripsAreaHeight))
        return;
    const double at = inArea + scrollOffsetY;
    double top = 0;
    for (const Strip &strip : m_document.strips().strips()) {
        const double height = heightOf(strip);
        // Finds the strip under the pointer by adding up heights. With heights 100 and 50,
        // position 120 lies in the second at fraction 0.4; an unflipped -60…0 then anchors at -24.
        // Below the last strip nothing happens.
        if (at < top + height) {
            const double fraction = (at - top) / std::max(height, std::numeric_limits<double>::denorm_min());
            const auto [lo, hi] = currentValueWindow(strip);
            const double d = fraction * (hi - lo);
            zoom(strip, factor, isFlipped(strip) ? lo + d : hi - d);
            return;
        }
        top += height;
    }
}

void StripValueWindows::birdsEye(const Strip &strip)
{
    ContainerEvents events;
    for (const StripLayer &layer : strip.layers) {
        // Layers without an object and grid layers are left out of the fit.
        if (!layer.objectID || layer.containerType == u"TimeGrid" || layer.containerType == u"PitchGrid")
            continue;
        events += m_document.canvas().events(strip.id, layer.id);
    }
    const Window fallback = defaultValueWindow(strip);
    const std::optional<Window> window = BirdsEyeFit::valueWindow(events, fallback.second - fallback.first);
    if (!window || !isUsable(*window)) {
        m_document.notices().setFunctionNotice(QStringLiteral("Bird's eye: this strip has no events to fit."));
        return;
    }
    m_document.strips().setStripValueWindow(strip.id, *window);
}
