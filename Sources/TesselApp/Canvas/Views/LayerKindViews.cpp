/*
 * Decides which extra views a lane gets for its layer's container type, and feeds them from the
 * document's canvas and strips. dress() runs again for a lane whenever its inputs change: each
 * kind of view is either made (or reused) and given new inputs, or dropped, so a lane whose layer
 * changes type loses the earlier type's views. Edits made in the views go to the document through
 * callbacks that end by calling the refresh handler. A pan of the value window is held in m_pan
 * while it runs and reaches the strip through pan() and panEnded().
 */
#include "TesselApp/Canvas/Views/LayerKindViews.h"

#include "TesselApp/Canvas/ColorPanelBridge.h"
#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Strips/ContainerTypes.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/Automation.h>

#include <Container/ContainerView.h>
#include <Container/VolumeContainerView.h>
#include <ContainerKinds/AutomationCurveView.h>
#include <ContainerKinds/ContainerGridView.h>
#include <ContainerKinds/EnvelopeContainerView.h>
#include <ContainerKinds/FFTContainerView.h>
#include <ContainerKinds/FoldPulseView.h>
#include <ContainerKinds/GridReferenceContainerView.h>
#include <ContainerKinds/PitchContourContainerView.h>
#include <ContainerKinds/TreeStructureContainerView.h>
#include <ContainerKinds/ValueWindowPanFilter.h>
#include <Input/MousePress.h>
#include <Values/HexColour.h>

namespace {
// The lane is passed last, as the parent, so the arguments before it must fit the view's
// constructor. They count only when the slot is empty; later calls keep the view and just fit it
// to the lane's present size.
template <typename View, typename... Args> View *made(QPointer<View> &slot, VolumeContainerView &lane, Args &&...args)
{
    if (!slot)
        slot = new View(std::forward<Args>(args)..., &lane);
    slot->setGeometry(lane.rect());
    slot->show();
    return slot.data();
}

// deleteLater() leaves the view alive until control is back in the event loop, so it may be
// dropped from within one of its own callbacks. The slot is cleared at once, so the next made()
// builds a new view.
template <typename View> void dropped(QPointer<View> &slot)
{
    if (slot)
        slot->deleteLater();
    slot.clear();
}

/// Behind the cards, in the order given (the first lowest).
void behind(VolumeContainerView &lane, std::initializer_list<QWidget *> views)
{
    // Each view goes directly under the canvas and so above the ones placed before it: grid, then
    // curve, gives grid, curve, canvas from the bottom up. Slots without a view are skipped.
    for (QWidget *view : views)
        if (view)
            view->stackUnder(lane.canvas());
}
} // namespace

LayerKindViews::LayerKindViews(TesselDocument &document, std::function<void()> refreshed)
    : m_document(&document)
    , m_refreshed(std::move(refreshed))
{ }

// Automation and Panning are not in the list, because their curve is drawn behind cards that stay
// visible. The strings must match the type tests in dress().
bool LayerKindViews::replacesCards(const QString &containerType)
{
    return containerType == u"PitchGrid" || containerType == u"TimeGrid" || containerType == u"Structure"
        || containerType == u"Envelope" || containerType == u"PitchContour" || containerType == u"FFT(log)"
        || containerType == u"FFT(lin)";
}

// Steps go into m_pan, where liveWindow() shows them. The document is written here only when m_pan
// hands back an earlier window. The redraw comes last, so it sees the new state.
void LayerKindViews::pan(const QString &stripID, ValueWindowPan::Window committed, double offset, std::int64_t press)
{
    if (!m_document)
        return;
    if (const std::optional<ValueWindowPan::Window> previous = m_pan.pan(offset, press, committed))
        m_document->strips().setStripValueWindow(stripID, *previous);
    if (m_refreshed)
        m_refreshed();
}

void LayerKindViews::panEnded(const QString &stripID)
{
    // The pan is ended even when the document has been detached; only the write needs the
    // document. Without a window nothing is written, but the lanes are still redrawn.
    const std::optional<ValueWindowPan::Window> window = m_pan.end();
    if (m_document && window)
        m_document->strips().setStripValueWindow(stripID, *window);
    if (m_refreshed)
        m_refreshed();
}

void LayerKindViews::dress(VolumeContainerView &lane, const Strip &strip, const StripLayer &layer,
    const ContainerInputs &inputs, bool isActive)
{
    if (!m_document)
        return;
    // Keyed by the lane's address. The views are the lane's children, so their pointers turn null
    // when it is destroyed, and a new lane at the same address starts empty. The reference holds
    // only while nothing else is inserted into m_views.
    Views &views = m_views[&lane];
    TesselDocument &document = *m_document;
    DocumentStrips &strips = document.strips();
    TesselCanvas &canvas = document.canvas();
    const ContainerGeometry &geometry = inputs.geometry;
    // Copied, because the pan callbacks below keep it after this call has returned.
    const QString stripID = strip.id;
    const QString type = layer.containerType;

    // The grid and the blackout lie behind every layer of a strip that shows its grid.
    const ContainerTypeSpec containerType = strips.resolvedContainerTypeSpec(stripID);
    if (strip.showGrid) {
        ContainerGridInputs grid;
        grid.geometry = geometry;
        grid.minSpacing = 24;
        grid.ladder = strips.gridLadder(stripID);
        grid.label = DocumentStrips::gridLabel(strip, document.viewState().outputSetup());
        if (containerType.validRange)
            grid.validRange
                = ContainerGridInputs::Range{containerType.validRange->first, containerType.validRange->second};
        made(views.grid, lane)->setInputs(grid);
    } else {
        dropped(views.grid);
    }
    // The blackout depends on the valid range alone, so it is also there when the strip hides its
    // grid.
    if (containerType.validRange)
        made(views.outOfBounds, lane)
            ->setInputs(geometry,
                ContainerGridInputs::Range{containerType.validRange->first, containerType.validRange->second});
    else
        dropped(views.outOfBounds);

    // One view serves both types: a PitchGrid event gives its value as a mark on the value axis, a
    // TimeGrid event its start as a mark on the time axis.
    if (type == u"PitchGrid" || type == u"TimeGrid") {
        std::vector<double> points;
        for (const ContainerEvent &event : canvas.events(stripID, layer.id))
            points.push_back(type == u"PitchGrid" ? event.value : event.start);
        made(views.reference, lane)
            ->setInputs(points, type == u"PitchGrid" ? GridReferenceAxis::value : GridReferenceAxis::time, geometry);
    } else {
        dropped(views.reference);
    }
    if (type == u"Structure")
        made(views.structure, lane)->setInputs(canvas.treeStructureBoxes(stripID, layer.id), geometry);
    else
        dropped(views.structure);

    // Envelopes and contours lie over the (empty) lane and take its double-clicks.
    const auto colours = [&canvas, &layer, this](auto setColour) {
        // setColour is a pointer to a TesselCanvas member, which lets envelope and contour share
        // these callbacks. The object id and the refresh handler are copied because the callbacks
        // outlive this call; the canvas is held by reference and must outlive them.
        ContourColourCallbacks c;
        const std::optional<QString> objectID = layer.objectID;
        const auto refreshed = m_refreshed;
        c.onColourChange = [&canvas, objectID, setColour, refreshed](const QColor &colour) {
            // A layer without an object has nothing to colour, so only the redraw runs.
            if (objectID)
                (canvas.*setColour)(*objectID, HexColour::hexString(colour));
            refreshed();
        };
        c.onColourEditEnd = [&canvas] { canvas.objectColourEdit.reset(); };
        c.openColourPanel
            = [](const QColor &initial, std::function<void(const QColor &)> onChange, std::function<void()> onClose) {
                  if (ColorPanelBridge *bridge = ColorPanelBridge::shared())
                      bridge->open(initial, std::move(onChange), std::move(onClose));
              };
        return c;
    };
    if (type == u"Envelope") {
        EnvelopeContainerView *view = made(views.envelope, lane);
        view->setInputs(canvas.envelopeSnapshot(stripID, layer.id), geometry, 2,
            lane.palette().color(QPalette::Highlight), colours(&TesselCanvas::setEnvelopeColour));
        view->raise();
    } else {
        dropped(views.envelope);
    }
    if (type == u"PitchContour") {
        PitchContourContainerView *view = made(views.contour, lane);
        view->setInputs(canvas.pitchContourSnapshot(stripID, layer.id), geometry,
            lane.palette().color(QPalette::Highlight), colours(&TesselCanvas::setPitchContourColour));
        view->raise();
    } else {
        dropped(views.contour);
    }

    if (type == u"FFT(log)" || type == u"FFT(lin)") {
        // Both FFT types use the same slot, so a change between them keeps the view and only
        // alters its scale.
        const FFTAxisScale scale = type == u"FFT(log)" ? FFTAxisScale::log : FFTAxisScale::linear;
        FFTContainerView *view = made(views.spectrogram, lane);
        FFTSpectrogramCallbacks callbacks;
        const std::optional<QString> objectID = layer.objectID;
        const auto refreshed = m_refreshed;
        callbacks.onColoursChange = [&canvas, objectID, refreshed](const QColor &mid, const QColor &high) {
            if (objectID)
                canvas.setFFTColours(*objectID, HexColour::hexString(mid), HexColour::hexString(high));
            refreshed();
        };
        callbacks.onColoursEditEnd = [&canvas] { canvas.objectColourEdit.reset(); };
        const FFTSpectrogramInputs defaults;
        view->setInputs(FFTContainerView::inputs(scale, canvas.fftSnapshot(stripID, layer.id), geometry, -78, 440,
                            defaults.defaultMidColour, defaults.defaultHighColour),
            callbacks);
        view->raise();
    } else {
        dropped(views.spectrogram);
    }

    if (type == u"Automation" || type == u"Panning") {
        AutomationCurveInputs curve;
        curve.events = inputs.events;
        curve.geometry = geometry;
        curve.automation = layer.objectID;
        curve.valueKey = containerType.valueKey;
        curve.pointColour = inputs.config.selectionColour;
        curve.segmentColour = lane.palette().color(QPalette::Highlight);
        AutomationCurveCallbacks callbacks;
        // Takes the easing from the core's Automation. A segment without a shape passes an empty
        // value.
        callbacks.easing = [](double u, const std::optional<QString> &shape, double exponent) {
            return Automation::easedFractionAt(u, shape ? TCValue(*shape) : TCValue(), exponent);
        };
        // Lanes that are not active get the easing only, so their curve is drawn but has no edit
        // handlers.
        if (isActive) {
            const auto refreshed = m_refreshed;
            callbacks.onSetProgression = [&document, refreshed](const QString &id, const QString &shape, double e) {
                document.inspector().setAutomationProgression(id, shape, e, false);
                refreshed();
            };
            // Live steps redraw only; the drag's end writes the last one.
            auto last = std::make_shared<std::optional<std::tuple<QString, QString, double>>>();
            // The callbacks are copied into both curve views, so the last step sits behind a
            // shared pointer that all copies see. Steps with exponents 1.5, 2 and 2.5 are each
            // passed on as live; the end then passes 2.5 once more as final.
            callbacks.onDragProgression
                = [&document, refreshed, last](const QString &id, const QString &shape, double e) {
                      *last = std::make_tuple(id, shape, e);
                      document.inspector().setAutomationProgression(id, shape, e, true);
                      refreshed();
                  };
            callbacks.onProgressionDragEnded = [&document, refreshed, last] {
                // A drag that ended without a step writes nothing, and the reset below keeps a
                // second end from writing the same step again.
                if (*last) {
                    const auto &[id, shape, e] = **last;
                    document.inspector().setAutomationProgression(id, shape, e, false);
                }
                last->reset();
                refreshed();
            };
            callbacks.onCreate = [&canvas, refreshed](double time, double value) {
                canvas.createEvent(time, value);
                refreshed();
            };
            const Strip::ValueRange committed{geometry.valueWindow.lower, geometry.valueWindow.upper};
            callbacks.onPan = [this, stripID, committed](double offset) {
                // Steps of one mouse press share its number. Without a numbered press, each step
                // takes the next one from m_ownPresses, so no two such steps count as the same
                // press.
                pan(stripID, committed, offset, MousePress::current() > 0 ? MousePress::current() : ++m_ownPresses);
            };
            callbacks.onPanEnded = [this, stripID] { panEnded(stripID); };
        }
        made(views.curve, lane, AutomationCurveView::Role::curve)->setInputs(curve, callbacks);
        // The curve is split over two views: the drawing lies behind the cards, while the gestures
        // view is raised above them to get the mouse first. It exists only on the active lane.
        if (isActive) {
            AutomationCurveView *gestures = made(views.gestures, lane, AutomationCurveView::Role::gestures);
            gestures->setInputs(curve, callbacks);
            gestures->raise();
        } else {
            dropped(views.gestures);
        }
    } else {
        dropped(views.curve);
        dropped(views.gestures);
    }
    // Done on every call and after the views are made, since a newly made child starts on top of
    // its siblings and would cover the cards.
    behind(lane,
        {views.grid.data(), views.outOfBounds.data(), views.reference.data(), views.structure.data(),
            views.curve.data()});

    // The fold pulse over the active layer while one plays.
    const QVariant pulse = strips.foldPulse();
    if (isActive && pulse.canConvert<FoldPulse>()) {
        FoldPulseView *view = made(views.pulse, lane);
        view->setInputs(pulse.value<FoldPulse>(), geometry, inputs.config.barHeight, std::nullopt, std::nullopt);
        view->raise();
    } else {
        dropped(views.pulse);
    }

    // The pan on every lane: presses the cards leave unaccepted.
    if (!views.pan) {
        // The filter is installed once, when it is made; later calls only replace its inputs, so
        // the handlers below follow the current strip and value window.
        views.pan = new ValueWindowPanFilter(&lane);
        lane.installEventFilter(views.pan);
    }
    const Strip::ValueRange committed{geometry.valueWindow.lower, geometry.valueWindow.upper};
    views.pan->setInputs(
        geometry,
        [this, stripID, committed](double offset, std::int64_t press) { pan(stripID, committed, offset, press); },
        [this, stripID] { panEnded(stripID); });
}
