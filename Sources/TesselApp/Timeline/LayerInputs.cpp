/*
 * Builds what a layer's view needs to draw and edit, and carries its edits back into the document.
 * LayerInputs::make gathers geometry, events, selection, colours and settings from the document,
 * the preferences and the pane. LayerEditWiring::callbacks returns the handlers that pass edits on
 * to the canvas, the strips or the inspector, most of them followed by the refreshed hook. Gesture
 * handlers bracket the edits of a drag, and snapping is applied before the gesture is closed.
 * Glissando clicks change the object directly and so announce the edit through notifyLayerEdit.
 */
#include "TesselApp/Timeline/LayerInputs.h"

#include "TesselApp/Canvas/AnnotationBarHeight.h"
#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Document/TesselEventClipboard.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Preferences/TesselPreferences.h"
#include "TesselApp/Shell/ApplicationPreferences.h"
#include "TesselApp/Strips/ContainerTypes.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselApp/Timeline/AutomationColours.h"
#include "TesselApp/Timeline/GuideXTracker.h"
#include "TesselApp/Timeline/RunShortcut.h"

#include <TesselCore/ObjectModel/TesselObject.h>

#include <Values/FoldPulse.h>

// The names must match exactly, case included. Anything else, Automation and Panning among them,
// is drawn as an event plane.
LayerViewKind layerViewKind(const QString &containerType)
{
    if (containerType == u"FFT(log)")
        return LayerViewKind::fftLog;
    if (containerType == u"FFT(lin)")
        return LayerViewKind::fftLinear;
    if (containerType == u"PitchGrid")
        return LayerViewKind::pitchGrid;
    if (containerType == u"TimeGrid")
        return LayerViewKind::timeGrid;
    if (containerType == u"Structure")
        return LayerViewKind::structure;
    if (containerType == u"Envelope")
        return LayerViewKind::envelope;
    if (containerType == u"PitchContour")
        return LayerViewKind::pitchContour;
    return LayerViewKind::eventPlane;
}

bool isAutomationLayerType(const QString &containerType)
{
    return containerType == u"Automation" || containerType == u"Panning";
}

ContainerGeometry LayerInputs::layerGeometry(
    TesselDocument &document, const Strip &strip, const StripLayer &layer, const ContainerGeometry &rawGeo)
{
    // Works on a copy: the layers of a strip share rawGeo, but each takes its time and value shift
    // from its own object.
    ContainerGeometry g = rawGeo;
    TesselCanvas &canvas = document.canvas();
    g.timeShift = canvas.loadedObjectAbsoluteStart(layer.objectID);
    g.valueShift
        = canvas.alignmentShift(layer.objectID, document.strips().resolvedContainerTypeSpec(strip.id).valueKey);
    return g;
}

// None means no snapping, which a step of 0 would not say. A stored step of 250 becomes 0.25.
std::optional<double> LayerInputs::snapXStep(const StripLayer &layer)
{
    if (!layer.snapXEnabled)
        return std::nullopt;
    return layer.snapXStep / 1000;
}

std::optional<double> LayerInputs::snapYStep(const StripLayer &layer, const QString &effectiveContainerType)
{
    if (!layer.snapYEnabled)
        return std::nullopt;
    // These two types store the step in hundredths, so 50 becomes 0.5; other types use it
    // unchanged.
    if (effectiveContainerType == u"Pitch" || effectiveContainerType == u"Glissando")
        return layer.snapYStep / 100;
    return layer.snapYStep;
}

// Gives a point a width of 35 pixels at any zoom above 1 pixel per second: 0.5 seconds at 70
// pixels per second. At 1 or below, zero included, it stays at 35 seconds.
double LayerInputs::automationPointDuration(double pixelsPerSecond)
{
    return 35 / (pixelsPerSecond <= 1 ? 1 : pixelsPerSecond);
}

double LayerInputs::pasteTime(bool playing, double playbackTime, double videoPreviewTime)
{
    return playing ? playbackTime : videoPreviewTime;
}

// The active flag decides how much is filled in: an inactive layer gets its events, colours and
// value steps, but no selection, snapping, mute key or pending requests. prefs may be null, so
// each use of it is tested.
LayerInputs LayerInputs::make(TesselDocument &document, const TesselPreferences *prefs, const Strip &strip,
    const StripLayer &layer, const ContainerGeometry &rawGeo, bool active, const LayerPaneInputs &pane)
{
    LayerInputs out;
    out.stripID = strip.id;
    out.layerID = layer.id;
    out.containerType = layer.containerType;
    out.objectID = layer.objectID;
    out.kind = layerViewKind(layer.containerType);
    out.active = active;
    out.automation = isAutomationLayerType(layer.containerType);
    out.geometry = layerGeometry(document, strip, layer, rawGeo);
    DocumentStrips &strips = document.strips();
    const ContainerTypeSpec resolvedType = strips.resolvedContainerTypeSpec(strip.id);
    out.valueKey = resolvedType.valueKey;
    // These kinds get no event list below, so the revision is what makes their inputs differ after
    // an edit.
    if (out.kind != LayerViewKind::eventPlane)
        out.revision = document.editRevision;

    TesselCanvas &canvas = document.canvas();
    const bool annotation = layer.containerType == u"Annotation";
    ContainerInputs &in = out.plane;
    in.geometry = out.geometry;
    // The active layer reads the canvas's current events; another layer has to name its strip and
    // layer.
    if (out.kind == LayerViewKind::eventPlane || out.automation)
        in.events = active ? canvas.events() : canvas.events(strip.id, layer.id);
    if (active)
        in.selection = strips.selection();
    ContainerConfig &c = in.config;
    c.selectionColour = active && prefs ? prefs->selectionColour().toQColor() : pane.accentColour;
    // Annotation is tested first; a layer that is neither annotation nor automation keeps the
    // config's own default fill.
    if (annotation)
        c.defaultFillColour = pane.annotationFill;
    else if (out.automation)
        c.defaultFillColour = tesselAutomationPointColour(strip, prefs);
    if (prefs)
        c.linkColour = prefs->defaultLinkColour().toQColor();
    c.fixedEventWidth = out.automation;
    c.dragOutCreates = out.automation;
    // front() must not be called on an empty string, so the emptiness test has to come first. Only
    // the first character of the setting counts.
    if (active && prefs && !prefs->muteShortcutKey().isEmpty())
        c.muteKey = prefs->muteShortcutKey().front();
    // The preference can hide the guides only on the active layer; without preferences they show.
    // Sticky guides, in contrast, need both an active layer and preferences.
    c.showGuides = active ? (!prefs || prefs->showGuides()) : true;
    c.stickyGuides = active && prefs && prefs->stickyGuides();
    c.valueStep = resolvedType.valueStep;
    c.valueStepCoarse = resolvedType.valueStepCoarse;
    c.valueStepFine = resolvedType.valueStepFine;
    c.valueUnit = resolvedType.valueUnit;
    if (active) {
        c.snapXStep = snapXStep(layer);
        // The value step follows the strip's effective type, not this layer's own type name.
        c.snapYStep = snapYStep(layer, strips.effectiveContainerTypeName(strip.id));
    }
    in.isInteractive = active;
    if (annotation) {
        c.textLines = 3;
        c.defaultStrokeColour = pane.annotationStroke;
        c.cornerRadius = 3;
    }
    // Must come after in.events is filled, because the height is worked out from those events.
    c.barHeight = annotationBarHeight(layer.containerType, in.events);
    if (active) {
        in.focusRequestToken = pane.focusRequestToken;
        in.ghostRequest = pane.ghostRequest;
        // The request is held as a variant; if it holds no text edit request, the input stays
        // unset.
        if (strips.textEditRequest().canConvert<ContainerTextEditRequest>())
            in.textEditRequest = strips.textEditRequest().value<ContainerTextEditRequest>();
        // Events that a fold pulse is bringing in are held back from the plane while the animation
        // is shown. With the animation off nothing is suppressed, or they would be missing with
        // nothing drawn in their place.
        if (prefs && prefs->showFoldAnimation() && strips.foldPulse().canConvert<FoldPulse>())
            for (const QString &id : strips.foldPulse().value<FoldPulse>().appearingIDs)
                in.suppressedEventIDs.insert(id);
        in.canPaste = !TesselEventClipboard::shared().isEmpty();
        in.externalGuideValue = pane.externalGuideValue;
    }
    return out;
}

// The handlers capture guarded pointers and copies, never this wiring, so they may outlive both it
// and the document. Once the document is gone the edits do nothing, while the refresh hook still
// runs in the handlers that call it.
ContainerCallbacks LayerEditWiring::callbacks(TesselDocument &document) const
{
    ContainerCallbacks c;
    const QPointer<TesselDocument> doc(&document);
    // An empty hook becomes a function that does nothing, so the handlers can call it without a
    // test.
    const auto after = refreshed ? refreshed : [] {};
    // Looked up at each call rather than stored, so no handler keeps a bare canvas pointer past
    // the document's life.
    const auto canvas = [doc]() -> TesselCanvas * { return doc ? &doc->canvas() : nullptr; };
    c.onSelect = [doc, after](const ContainerIDs &ids) {
        // Events chosen on the canvas take over from the pool's rows, as rows chosen there clear
        // the events: the menus act on the one selection the window shows.
        if (doc)
            doc->inspector().setSelection(ids);
        after();
    };
    c.onMove = [canvas, after](const ContainerIDs &ids, double dt, double dv) {
        if (TesselCanvas *k = canvas())
            k->move(ids, dt, dv);
        after();
    };
    c.onMovePreservingSecondValueRange = [canvas, after](const ContainerIDs &ids, double dt, double dv) {
        if (TesselCanvas *k = canvas())
            k->moveGlissandoPreservingRange(ids, dt, dv);
        after();
    };
    c.onResize = [canvas, after](const ContainerIDs &ids, double dt) {
        if (TesselCanvas *k = canvas())
            k->resize(ids, dt);
        after();
    };
    c.onTrimStart = [canvas, after](const ContainerIDs &ids, double dt) {
        if (TesselCanvas *k = canvas())
            k->trimStart(ids, dt);
        after();
    };
    c.onResizeSecondValue = [canvas, after](const ContainerIDs &ids, double delta) {
        if (TesselCanvas *k = canvas())
            k->resizeEventRange(ids, delta);
        after();
    };
    // The ids are ignored and only the chosen end is passed on; no refresh follows.
    c.onBeginRangeResize = [canvas](const ContainerIDs &, bool upper) {
        if (TesselCanvas *k = canvas())
            k->beginRangeResize(upper);
    };
    c.onCommandClick = [doc, after](const QString &id) {
        if (doc)
            glissandoClick(*doc, id, false);
        after();
    };
    c.onShiftCommandClick = [doc, after](const QString &id) {
        if (doc)
            glissandoClick(*doc, id, true);
        after();
    };
    c.onEditText = [doc, after](const QString &id, const QString &text) {
        if (doc)
            doc->inspector().setAnnotationText(text, id);
        after();
    };
    const QString strip = stripID, layer = layerID;
    c.onCreate = [doc, strip, layer, after](double seconds, double value, double duration) {
        if (doc) {
            // Snapping uses the strip and layer copied when the handlers were made. It adjusts
            // time and value only; the duration goes through as given.
            const auto [s, v] = doc->strips().snappedCreatePoint(strip, layer, seconds, value);
            doc->canvas().createEvent(s, v, duration);
        }
        after();
    };
    c.onDelete = [canvas, after](const ContainerIDs &ids) {
        if (TesselCanvas *k = canvas())
            k->deleteEvents(ids);
        after();
    };
    c.onEventContextMenu
        = [doc](const QString &id, const ContainerIDs &ids, double time) -> std::optional<MenuEntries> {
        if (!doc)
            return std::nullopt;
        return doc->canvas().eventContextMenu(id, ids, time);
    };
    c.onFold = [canvas, after](const ContainerIDs &ids) {
        if (TesselCanvas *k = canvas())
            k->foldSelection(ids);
        after();
    };
    c.onUnfold = [canvas, after](const ContainerIDs &ids) {
        if (TesselCanvas *k = canvas())
            k->unfoldSelection(ids);
        after();
    };
    c.onToggleMute = [canvas, after](const ContainerIDs &ids) {
        if (TesselCanvas *k = canvas())
            k->toggleMute(ids);
        after();
    };
    // The result goes straight back to the caller, with an empty set when the document is gone. No
    // refresh runs here.
    c.onDuplicate = [canvas](const ContainerIDs &ids) {
        TesselCanvas *k = canvas();
        return k ? k->duplicateEvents(ids) : ContainerIDs();
    };
    c.onCopy = [canvas](const ContainerIDs &ids) {
        if (TesselCanvas *k = canvas())
            k->copyEvents(ids);
    };
    c.onCut = [canvas, after](const ContainerIDs &ids) {
        if (TesselCanvas *k = canvas()) {
            // Copying has to come first, as the events are no longer there to copy after the
            // delete.
            k->copyEvents(ids);
            k->deleteEvents(ids);
        }
        after();
    };
    c.onPaste = [doc, after](std::optional<double> time) {
        if (doc) {
            DocumentPlayback &playback = doc->playback();
            // A time given by the caller wins. Otherwise the paste lands at the playback time
            // while playing, and at the video preview time when stopped.
            doc->canvas().pasteEvents(time.value_or(
                LayerInputs::pasteTime(playback.isPlaying(), playback.playbackTime, playback.videoPreviewTime())));
        }
        after();
    };
    c.onGestureBegan = [canvas] {
        if (TesselCanvas *k = canvas())
            k->beginGesture();
    };
    c.onGestureEnded = [doc, strip, layer, after](const QString &name) {
        if (doc) {
            DocumentStrips &strips = doc->strips();
            // The gesture's name selects the snapping, so these strings must match those the
            // gestures send. Any other name closes the gesture without snapping.
            if (name == u"Move" || name == u"Duplicate")
                strips.applySnapAfterMove(strip, layer, strips.selection());
            else if (name == u"Resize")
                strips.applySnapAfterResize(strip, layer, strips.selection());
            // Closed last, so that the snap corrections belong to the same gesture as the drag.
            doc->canvas().endGesture(name);
        }
        after();
    };
    // Guarded on its own, since the tracker can go before the handlers do; guide positions are
    // then dropped.
    const QPointer<GuideXTracker> tracker(guides);
    c.onGuideX = [tracker](std::optional<double> start, std::optional<double> end) {
        if (tracker)
            tracker->set(start, end);
    };
    c.onGhostChildren = [canvas](const QString &id, bool recursive) {
        TesselCanvas *k = canvas();
        return k ? k->ghostChildEvents(id, recursive) : ContainerEvents();
    };
    // A handler supplied by the wiring replaces the default entirely. The default reports the key
    // as not handled when the document is gone.
    if (onShortcut)
        c.onShortcut = onShortcut;
    else
        c.onShortcut = [doc](QChar key) { return doc && runShortcut(*doc, ApplicationPreferences::instance(), key); };
    // Both pan handlers stay unset unless the wiring supplies them.
    if (onPan)
        c.onPanValueWindow = onPan;
    if (onPanEnded)
        c.onPanValueWindowEnded = onPanEnded;
    return c;
}

// Acts only while a Glissando layer is active; otherwise it returns without announcing an edit.
// The object is found by the event's id and either made flat or switched in direction.
void glissandoClick(TesselDocument &document, const QString &eventID, bool flatten)
{
    const StripLayer *active = document.strips().activeLayer();
    if (!active || active->containerType != u"Glissando")
        return;
    const TesselDocument::ObjectIndex &index = document.objectIndex();
    if (const auto found = index.constFind(eventID); found != index.constEnd()) {
        if (flatten)
            (*found)->makeGlissandoFlat();
        else
            (*found)->switchGlissandoDirection();
    }
    // Needed because the object was changed without going through the canvas. It also runs when
    // the id is not in the index.
    notifyLayerEdit(document);
}

void notifyLayerEdit(TesselDocument &document)
{
    // Raised before the ticker advances, so whatever reacts to the tick and builds its inputs
    // already reads the new revision. The automation prewarm and the playback preparation are then
    // scheduled against the edited state.
    ++document.editRevision;
    document.editTicker().advance();
    document.pool().scheduleCsoundAutomationPrewarm();
    document.schedulePlaybackPreparation();
}
