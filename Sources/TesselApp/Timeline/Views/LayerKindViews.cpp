/*
 * Keeps the extra views on a layer's plane in step with the layer's container type. Each call of
 * dress makes or reuses the views the type needs, feeds them fresh inputs and callbacks, drops the
 * rest, and finally puts the reference bands, structure boxes and curve behind the cards. Edits
 * made in these views go through callbacks to the canvas or inspector and end with a refresh. The
 * one state that outlives a call, besides the views, is the flag for a running curve bend.
 */
#include "TesselApp/Timeline/Views/LayerKindViews.h"

#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Preferences/TesselPreferences.h"
#include "TesselApp/Shell/ApplicationPreferences.h"
#include "TesselApp/Shell/ColorPanelBridge.h"
#include "TesselApp/Strips/ContainerTypes.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselApp/Timeline/AutomationColours.h"
#include "TesselApp/Timeline/LayerInputs.h"

#include <TesselCore/ObjectModel/Automation.h>

#include <Container/ContainerView.h>
#include <Container/VolumeContainerView.h>
#include <ContainerKinds/AutomationCurveView.h>
#include <ContainerKinds/EnvelopeContainerView.h>
#include <ContainerKinds/FFTContainerView.h>
#include <ContainerKinds/GridReferenceContainerView.h>
#include <ContainerKinds/PitchContourContainerView.h>
#include <ContainerKinds/TreeStructureContainerView.h>
#include <Values/HexColour.h>

namespace {
// Creates the view at first need as a child of the lane and reuses it afterwards. Geometry is set
// on each call, so a reused view follows a lane whose size has changed.
template <typename View, typename... Args> View *made(QPointer<View> &slot, VolumeContainerView &lane, Args &&...args)
{
    if (!slot)
        slot = new View(std::forward<Args>(args)..., &lane);
    slot->setGeometry(lane.rect());
    slot->show();
    return slot.data();
}

// Deletion waits for the event loop, since the refresh that drops a view may have been started by
// that view's own callback. The slot is cleared at once, so the next call of made builds a new
// view.
template <typename View> void dropped(QPointer<View> &slot)
{
    if (slot)
        slot->deleteLater();
    slot.clear();
}

/// Behind the cards, in the order given (the first lowest).
void behind(VolumeContainerView &lane, std::initializer_list<QWidget *> views)
{
    // Each view goes directly under the canvas and so above the ones placed before it: with A, B
    // and C, C ends nearest the cards. Empty slots are skipped.
    for (QWidget *view : views)
        if (view)
            view->stackUnder(lane.canvas());
}
} // namespace

LayerKindViews::LayerKindViews(TesselDocument &document)
    : m_document(&document)
{ }

AutomationCurveView *LayerKindViews::curve() const
{
    return m_views.curve.data();
}

AutomationCurveView *LayerKindViews::gestures() const
{
    return m_views.gestures.data();
}

// Stops later calls of dress at their first check; the views already on the plane stay where they
// are.
void LayerKindViews::detachDocument()
{
    m_document = nullptr;
}

// The order of the list does not matter: dress fills each of these slots for its own container
// types and drops it for others, so at most one holds a view.
QWidget *LayerKindViews::replacingView() const
{
    for (QWidget *view : std::initializer_list<QWidget *>{m_views.reference.data(), m_views.structure.data(),
             m_views.envelope.data(), m_views.spectrogram.data(), m_views.contour.data()})
        if (view)
            return view;
    return nullptr;
}

bool LayerKindViews::replacesCards(const QString &containerType)
{
    return containerType == u"PitchGrid" || containerType == u"TimeGrid" || containerType == u"Structure"
        || containerType == u"Envelope" || containerType == u"PitchContour" || containerType == u"FFT(log)"
        || containerType == u"FFT(lin)";
}

// Automation and Panning keep their cards yet are excluded, because a curve and its gesture view
// lie on the same plane. A type named in neither test counts as cards alone.
bool LayerKindViews::showsCardsAlone(const QString &containerType)
{
    return !replacesCards(containerType) && containerType != u"Automation" && containerType != u"Panning";
}

void LayerKindViews::dress(VolumeContainerView &lane, const Strip &strip, const StripLayer &layer,
    const ContainerInputs &inputs, bool isActive, const Actions &actions)
{
    if (!m_document)
        return;
    Views &views = m_views;
    TesselDocument &document = *m_document;
    DocumentStrips &strips = document.strips();
    TesselCanvas &canvas = document.canvas();
    const ContainerGeometry &geometry = inputs.geometry;
    const QString stripID = strip.id;
    const QString type = layer.containerType;

    const ContainerTypeSpec containerType = strips.resolvedContainerTypeSpec(stripID);
    const TesselPreferences *prefs = ApplicationPreferences::instance();
    // Holds its own copy of the actions, since view callbacks call it long after dress has
    // returned.
    const auto refreshedAfter = [actions] {
        if (actions.refreshed)
            actions.refreshed();
    };

    if (type == u"PitchGrid" || type == u"TimeGrid") {
        std::vector<double> points;
        // The type picks the coordinate: an event with start 2 and value 60 gives a band point at
        // 60 for PitchGrid and at 2 for TimeGrid.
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
    const auto colours = [&canvas, &layer, refreshedAfter](auto setColour) {
        // Envelope and contour share this builder and differ in the canvas setter passed in. The
        // object's ID is copied out first, so the callbacks do not refer to the layer once dress
        // has returned.
        ContourColourCallbacks c;
        const std::optional<QString> objectID = layer.objectID;
        const auto refreshed = refreshedAfter;
        c.onColourChange = [&canvas, objectID, setColour, refreshed](const QColor &colour) {
            if (objectID)
                (canvas.*setColour)(*objectID, HexColour::hexString(colour));
            refreshed();
        };
        // Closes the colour edit kept on the canvas, so the next colour change does not continue
        // it.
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
        // The active layer takes the canvas's own snapshot, while an inactive one has to name its
        // strip and layer. Without preferences the palette's highlight serves as default colour.
        view->setInputs(isActive ? canvas.envelopeSnapshot() : canvas.envelopeSnapshot(stripID, layer.id), geometry, 2,
            prefs ? prefs->defaultEnvelopeColour().toQColor() : lane.palette().color(QPalette::Highlight),
            colours(&TesselCanvas::setEnvelopeColour));
        view->raise();
    } else {
        dropped(views.envelope);
    }
    if (type == u"PitchContour") {
        PitchContourContainerView *view = made(views.contour, lane);
        view->setInputs(canvas.pitchContourSnapshot(stripID, layer.id), geometry,
            prefs ? prefs->defaultPitchContourColour().toQColor() : lane.palette().color(QPalette::Highlight),
            colours(&TesselCanvas::setPitchContourColour));
        view->raise();
    } else {
        dropped(views.contour);
    }

    if (type == u"FFT(log)" || type == u"FFT(lin)") {
        const FFTAxisScale scale = type == u"FFT(log)" ? FFTAxisScale::log : FFTAxisScale::linear;
        FFTContainerView *view = made(views.spectrogram, lane);
        FFTSpectrogramCallbacks callbacks;
        const std::optional<QString> objectID = layer.objectID;
        const auto refreshed = refreshedAfter;
        callbacks.onColoursChange = [&canvas, objectID, refreshed](const QColor &mid, const QColor &high) {
            if (objectID)
                canvas.setFFTColours(*objectID, HexColour::hexString(mid), HexColour::hexString(high));
            refreshed();
        };
        callbacks.onColoursEditEnd = [&canvas] { canvas.objectColourEdit.reset(); };
        // Default inputs are built just for their two colours, which stand in when there are no
        // preferences.
        const FFTSpectrogramInputs defaults;
        view->setInputs(FFTContainerView::inputs(scale, canvas.fftSnapshot(stripID, layer.id), geometry, -78,
                            prefs ? prefs->referenceTuningHz() : 440,
                            prefs ? prefs->defaultFFTMidColour().toQColor() : defaults.defaultMidColour,
                            prefs ? prefs->defaultFFTHighColour().toQColor() : defaults.defaultHighColour),
            callbacks);
        view->raise();
    } else {
        dropped(views.spectrogram);
    }

    if (type == u"Automation" || type == u"Panning") {
        AutomationCurveInputs curve;
        curve.events = inputs.events;
        curve.geometry = geometry;
        const TesselDocument::ObjectIndex &index = document.objectIndex();
        // The curve is tied to an automation only if the layer's object is in the index and really
        // is one. Otherwise the field stays unset, and the curve still gets the events and
        // geometry.
        if (layer.objectID)
            if (const auto found = index.constFind(*layer.objectID);
                found != index.constEnd() && dynamic_cast<const Automation *>(found->get()))
                curve.automation = layer.objectID;
        curve.valueKey = containerType.valueKey;
        curve.pointColour = tesselAutomationPointColour(strip, prefs);
        // The strip's own segment colour wins, then the one in the preferences, then the palette's
        // highlight.
        curve.segmentColour = tesselAutomationSegmentColour(strip, prefs)
                                  .value_or(prefs ? prefs->defaultAutomationSegmentColour().toQColor()
                                                  : lane.palette().color(QPalette::Highlight));
        AutomationCurveCallbacks callbacks;
        callbacks.easing = [](double u, const std::optional<QString> &shape, double exponent) {
            // A segment without a shape passes an empty value to the easing function.
            return Automation::easedFractionAt(u, shape ? TCValue(*shape) : TCValue(), exponent);
        };
        const QPointer<TesselDocument> doc(&document);
        // The segment's points belong to the automation the curve shows; its snapshot is the step's.
        const auto automationOf = [doc](const QString &pointID) -> TesselObjectPtr {
            const TesselObjectPtr point = doc->objectIndex().value(pointID);
            return point ? point->superObject() : nullptr;
        };
        callbacks.onSetProgression
            = [doc, automationOf, refreshedAfter](const QString &id, const QString &shape, double e) {
                  if (doc) {
                      TesselCanvas &canvas = doc->canvas();
                      // Read before beginGesture, because afterwards a gesture would be under way
                      // in either case. If one was already open, its opener ends it, and this
                      // change becomes part of that step.
                      const bool ownGesture = !doc->gesture().isUnderWay();
                      canvas.beginGesture(automationOf(id));
                      doc->inspector().setAutomationProgression(id, shape, e, false);
                      if (ownGesture)
                          canvas.endGesture(QStringLiteral("Edit Curve"));
                  }
                  refreshedAfter();
              };
        // The pointer is copied, not the flag, so callbacks from an earlier dress and from a later
        // one see the same drag.
        const std::shared_ptr<bool> bending = m_bending;
        callbacks.onDragProgression
            = [doc, automationOf, bending, refreshedAfter](const QString &id, const QString &shape, double e) {
                  if (doc) {
                      // The first drag report opens the gesture and sets the flag; the second
                      // finds it set and just changes the value. If another gesture is already
                      // under way, the flag stays false and the drag joins that gesture.
                      if (!*bending && !doc->gesture().isUnderWay()) {
                          doc->canvas().beginGesture(automationOf(id));
                          *bending = doc->gesture().isUnderWay();
                      }
                      doc->inspector().setAutomationProgression(id, shape, e, true);
                  }
                  refreshedAfter();
              };
        callbacks.onProgressionDragEnded = [doc, bending, refreshedAfter] {
            if (doc) {
                // Clears the flag while reading it, so the gesture is ended once and solely by a
                // drag that opened it. The layer edit is announced in both cases.
                if (std::exchange(*bending, false))
                    doc->canvas().endGesture(QStringLiteral("Edit Curve"));
                notifyLayerEdit(*doc);
            }
            refreshedAfter();
        };
        callbacks.onWarmUpProgress = actions.onWarmUpProgress;
        callbacks.onWarmUpFinish = actions.onWarmUpFinish;
        callbacks.onPan = actions.onPan;
        callbacks.onPanEnded = actions.onPanEnded;
        callbacks.onCreate = [doc, stripID, layerID = layer.id, geometry, refreshedAfter](double time, double value) {
            if (doc) {
                // The point is snapped first, and the event is created at the snapped time and
                // value. Its duration depends on the horizontal zoom at the time of this dress
                // call.
                const auto [s, v] = doc->strips().snappedCreatePoint(stripID, layerID, time, value);
                doc->canvas().createEventAsStep(s, v, LayerInputs::automationPointDuration(geometry.pixelsPerSecond));
            }
            refreshedAfter();
        };
        // Two views share the same inputs and callbacks: the one with the curve role goes behind
        // the cards, the one with the gestures role is raised over them to take the mouse.
        made(views.curve, lane, AutomationCurveView::Role::curve)->setInputs(curve, callbacks);
        AutomationCurveView *gestures = made(views.gestures, lane, AutomationCurveView::Role::gestures);
        gestures->setInputs(curve, callbacks);
        gestures->raise();
    } else {
        dropped(views.curve);
        dropped(views.gestures);
    }
    // Comes last because a newly made child starts on top of its siblings and would otherwise
    // cover the cards.
    behind(lane, {views.reference.data(), views.structure.data(), views.curve.data()});
}
