/*
 * Translates between the timeline's model and the strip view: one half copies the state of strip,
 * document, pane and preferences into plain input values, the other builds callbacks that turn
 * view actions into document or pane calls. The input side is filled afresh on each call and keeps
 * nothing here. The callbacks capture ids and guarded pointers, so they may outlive both the strip
 * and this object. Geometry, clamp range and pool drop answers come from the same guarded pointers
 * and fall back to plain defaults when the document is gone.
 */
#include "TesselApp/Timeline/StripAssembly.h"

#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Preferences/DocumentSettings.h"
#include "TesselApp/Preferences/TesselPreferences.h"
#include "TesselApp/Strips/ContainerTypes.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselApp/Strips/StripServices.h"
#include "TesselApp/Timeline/PlayerKindVocabulary.h"
#include "TesselApp/Timeline/TimelinePaneModel.h"

#include <TesselPluginAPI/Playback/TesselPlayer.h>

#include <Values/TesselFeatures.h>

#include <cmath>
#include <limits>

namespace {
// Null both when no layer is marked active and when the marked id matches no layer of the strip.
// The pointer leads into `strip` and lasts no longer than its layer list.
const StripLayer *activeLayerOf(const Strip &strip)
{
    if (!strip.activeLayerID)
        return nullptr;
    for (const StripLayer &layer : strip.layers)
        if (layer.id == *strip.activeLayerID)
            return &layer;
    return nullptr;
}

bool offered(const QString &kind)
{
    return TesselFeatures::offers(
        std::u16string_view(reinterpret_cast<const char16_t *>(kind.utf16()), std::size_t(kind.size())));
}
} // namespace

StripAssembly::StripAssembly(TesselDocument &document, TimelinePaneModel &pane, TesselPreferences *prefs)
    : m_document(&document)
    , m_pane(&pane)
    , m_prefs(prefs)
{ }

QString StripAssembly::title(const Strip &strip, const QList<Strip> &strips)
{
    if (!strip.name.isEmpty())
        return strip.name;
    // The place counts every strip, named ones too: an unnamed strip behind two named ones becomes
    // "strip 3".
    qsizetype number = 1;
    for (qsizetype i = 0; i < strips.size(); ++i)
        if (strips[i].id == strip.id) {
            number = i + 1;
            break;
        }
    return QStringLiteral("strip ") + QString::number(number);
}

StripViewInputs StripAssembly::inputs(const Strip &strip) const
{
    StripViewInputs inputs;
    if (!m_document || !m_pane)
        return inputs;
    TesselDocument &document = *m_document;
    DocumentStrips &strips = document.strips();
    // The strip's place from the strips' index: a search of the list for each strip made a sync of
    // thousands of unnamed strips quadratic.
    if (strip.name.isEmpty())
        inputs.title = QStringLiteral("strip ") + QString::number(strips.stripIndex(strip.id).value_or(0) + 1);
    else
        inputs.title = strip.name;
    inputs.rows = document.canvas().layerRows(strip.id);
    // Only the active strip passes on its active layer; every other strip gets none, even though
    // it remembers one of its own.
    inputs.activeID = strips.activeStripID() == strip.id ? strip.activeLayerID : std::nullopt;
    inputs.containerTypes = ContainerTypes::containerTypeNames();
    inputs.showControls = m_pane->showStripControls();
    inputs.height = m_pane->shownStripHeight(strip);
    inputs.controlsWidth = m_pane->stripControlsWidth();
    inputs.rightPanelWidth = m_pane->playbackPanelWidth();
    inputs.showLoadButton = true;
    inputs.canLoadSelection = document.selectedTreeNodeID().has_value();
    if (const std::optional<QString> name = document.selectedTreeNodeName())
        inputs.loadButtonHelp = QStringLiteral("Load \"") + *name + QStringLiteral("\" (the tree selection)");
    else
        inputs.loadButtonHelp = QStringLiteral("Select something in the tree first");
    inputs.isBeingDragged = m_pane->draggingStripID() == strip.id;
    inputs.stripID = strip.id;
    inputs.showGrid = strip.showGrid;
    inputs.gridAvailable = !ContainerTypes::isAnnotationStrip(strip);
    // Without preferences the inputs keep their own default selection colour.
    if (m_prefs) {
        const TesselColour c = m_prefs->selectionColour();
        inputs.selectionColour = QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.opacity));
    }
    inputs.showRightPanel = m_pane->showPlaybackPanel();
    return inputs;
}

// Nothing here captures `this`. Every action starts from a guarded pointer and tests it when it
// runs, since a view can still fire a callback after the document or the pane has gone.
StripViewCallbacks StripAssembly::callbacks(const QString &stripID) const
{
    StripViewCallbacks c;
    const QPointer<TesselDocument> doc = m_document;
    const QPointer<TimelinePaneModel> pane = m_pane;
    const QPointer<TesselPreferences> prefs = m_prefs;
    // Goes through the document each time, because a stored pointer to its strips would not turn
    // null together with it.
    const auto strips = [doc]() -> DocumentStrips * { return doc ? &doc->strips() : nullptr; };
    c.onActivateLayer = [strips, stripID](const QString &layerID) {
        if (DocumentStrips *s = strips())
            s->activate(stripID, layerID);
    };
    c.onAddLayer = [strips, stripID] {
        if (DocumentStrips *s = strips())
            s->addLayer(stripID);
    };
    c.onRemoveLayer = [strips, stripID](const QString &layerID) {
        if (DocumentStrips *s = strips())
            s->removeLayer(stripID, layerID);
    };
    c.onToggleLayerHidden = [strips, stripID](const QString &layerID) {
        if (DocumentStrips *s = strips())
            s->toggleLayerHidden(stripID, layerID);
    };
    c.onSetSnap = [strips, stripID](const QString &layerID, bool x, double xStep, bool y, double yStep) {
        if (DocumentStrips *s = strips())
            s->setSnap(stripID, layerID, x, xStep, y, yStep);
    };
    c.onReorderLayer = [strips, stripID](const QString &layerID, int destination) {
        if (DocumentStrips *s = strips())
            s->moveLayer(stripID, layerID, destination);
    };
    c.onSetContainerType = [strips, stripID](const QString &layerID, const QString &type) {
        if (DocumentStrips *s = strips())
            s->setContainerType(stripID, layerID, type);
    };
    c.onRenameStrip = [strips, stripID](const QString &title) {
        if (DocumentStrips *s = strips())
            s->renameStrip(stripID, title);
    };
    c.onRemoveStrip = [pane, stripID] {
        if (pane)
            pane->requestStripRemoval(stripID);
    };
    // The id goes back to the view even when the pane is gone; only the pane's drag mark is
    // skipped then.
    c.onDragStrip = [pane, stripID] {
        if (pane)
            pane->setDraggingStripID(stripID);
        return stripID;
    };
    // The return of the drag's exec is the one end of every strip drag.
    c.onStripDragEnded = [pane] {
        if (pane)
            pane->setDraggingStripID(std::nullopt);
    };
    c.onLoadSelection = [doc, stripID](const QString &layerID) {
        if (!doc)
            return;
        // The tree selection is read when the button is pressed, not when the callbacks were
        // built, so a later selection is the one that loads.
        if (const std::optional<QString> selected = doc->selectedTreeNodeID())
            doc->strips().loadObject(*selected, stripID, layerID);
    };
    // A copy rather than `this`, so the callback does not depend on the life of the assembly that
    // made it; the copy's guarded pointers still turn null with their objects.
    const StripAssembly self = *this;
    c.canAcceptPoolObject = [self, stripID](const QString &objectID, const QString &layerID) {
        return self.canAcceptPoolObject(stripID, objectID, layerID);
    };
    c.onLiveResizeHeight = [pane, stripID](std::optional<double> height) {
        if (pane)
            pane->setLiveStripHeight(stripID, height);
    };
    // The final height is stored before the live one is cleared, so whatever falls back from the
    // live height finds the new value and not the one from before the drag.
    c.onResizeHeight = [strips, pane, stripID](double height) {
        if (DocumentStrips *s = strips())
            s->resizeStrip(stripID, height);
        if (pane)
            pane->setLiveStripHeight(stripID, std::nullopt);
    };
    // Shared by both zoom actions. The strip is fetched anew for each step, so a step works on its
    // current state and not on a copy from when the callbacks were built.
    const auto zoomValue = [strips, pane, stripID](double factor) {
        if (DocumentStrips *s = strips(); s && pane)
            if (const Strip *strip = s->strip(stripID))
                pane->valueWindows().zoom(*strip, factor, std::nullopt);
    };
    // The two factors are reciprocals: 1 ÷ 1.4 is 0.714…, so one step in and one step out multiply
    // to 1.
    c.onZoomValueIn = [zoomValue] { zoomValue(0.7142857142857143); };
    c.onZoomValueOut = [zoomValue] { zoomValue(1.4); };
    // Resets the height along with the value window. A live height still set is dropped as well,
    // and without preferences the pane's fixed strip height stands in.
    c.onResetValueWindow = [strips, pane, prefs, stripID] {
        DocumentStrips *s = strips();
        if (!s || !pane)
            return;
        const Strip *strip = s->strip(stripID);
        if (!strip)
            return;
        s->setStripValueWindow(stripID, pane->valueWindows().defaultValueWindow(*strip));
        pane->setLiveStripHeight(stripID, std::nullopt);
        s->resizeStrip(stripID, prefs ? prefs->defaultStripHeight() : TimelinePaneModel::stripHeight);
    };
    c.onBirdsEye = [strips, pane, stripID] {
        if (DocumentStrips *s = strips(); s && pane)
            if (const Strip *strip = s->strip(stripID))
                pane->valueWindows().birdsEye(*strip);
    };
    c.onToggleShowGrid = [strips, stripID](bool on) {
        if (DocumentStrips *s = strips())
            s->setStripShowGrid(stripID, on);
    };
    return c;
}

StripPlaybackRowInputs StripAssembly::playbackRowInputs(const Strip &strip) const
{
    StripPlaybackRowInputs inputs;
    inputs.kinds = PlayerKindVocabulary::playerKindOptions();
    // A stored kind that this build does not offer leaves the row without a selection; the strip
    // itself keeps its kind.
    if (strip.playerKind && offered(*strip.playerKind))
        inputs.selectedKind = strip.playerKind;
    if (m_document && m_document->settings().showStripReadiness) {
        DocumentPlayback &playback = m_document->playback();
        // Asks on every fill, then reads whatever the cache holds at that moment. A strip with no
        // entry yet leaves `readiness` unset.
        playback.askForReadiness();
        const auto found = playback.cachedReadiness.constFind(strip.id);
        // The cached counts are 64-bit and the row takes int, so larger ones are capped:
        // 3,000,000,000 becomes 2,147,483,647 instead of wrapping.
        if (found != playback.cachedReadiness.constEnd())
            inputs.readiness = StripReadiness{int(std::min<qint64>(found->ready, std::numeric_limits<int>::max())),
                int(std::min<qint64>(found->total, std::numeric_limits<int>::max()))};
    }
    inputs.muted = strip.muted;
    inputs.solo = strip.solo;
    return inputs;
}

StripPlaybackRowCallbacks StripAssembly::playbackRowCallbacks(const QString &stripID) const
{
    StripPlaybackRowCallbacks c;
    const QPointer<TesselDocument> doc = m_document;
    const QPointer<TimelinePaneModel> pane = m_pane;
    // Flips the state the strip has at the click, not the one the row last showed. `onToggleSolo`
    // works the same way.
    c.onToggleMuted = [doc, stripID] {
        if (doc)
            if (const Strip *strip = doc->strips().strip(stripID))
                doc->strips().setStripMuted(stripID, !strip->muted);
    };
    c.onToggleSolo = [doc, stripID] {
        if (doc)
            if (const Strip *strip = doc->strips().strip(stripID))
                doc->strips().setStripSolo(stripID, !strip->solo);
    };
    c.onSelectKind = [doc, stripID](const std::optional<QString> &kind) {
        if (!doc)
            return;
        // The kind is stored before Csound is prepared, so the preparation starts with the strip
        // already changed. An empty choice is stored too and prepares nothing.
        doc->strips().setStripPlayerKind(stripID, kind);
        if (kind == PlayerKindCsound)
            doc->csound().prepareCsoundInBackground();
    };
    c.onOpenSettings = [pane, stripID] {
        if (pane)
            pane->setStripSettingsStripID(stripID);
    };
    return c;
}

double StripAssembly::rulerHeight(const Strip &strip) const
{
    const StripLayer *active = activeLayerOf(strip);
    if (!m_document || !active || !active->objectID)
        return 0;
    // An object starting at 2.5 gives 15, one starting at exactly 0 gives 0.
    return m_document->canvas().loadedObjectAbsoluteStart(active->objectID) > 0 ? alignedRulerHeight : 0;
}

ContainerGeometry StripAssembly::stripGeometry(
    const Strip &strip, const ContainerGeometry &base, double containerWidth, double shownHeight) const
{
    ContainerGeometry g = base;
    // The ruler's height comes off the shown height: 120 with a ruler leaves 105. A strip shown at
    // 10 would give -5 and is held at 0, as a size must not turn negative.
    g.size = QSizeF(containerWidth, std::max(shownHeight - rulerHeight(strip), 0.0));
    if (m_pane) {
        const StripValueWindows::Window window = m_pane->currentValueWindow(strip);
        g.valueWindow = {window.first, window.second};
    }
    // Cleared first so that a flip set in `base` does not carry over to a strip that is not a
    // panning strip.
    g.flipsValueAxis = false;
    if (ContainerTypes::isPanningStrip(strip)) {
        // Panning strips are flipped unless the strip stores its own choice.
        g.flipsValueAxis = strip.flipsValueAxis.value_or(true);
        if (m_document) {
            const OutputSetup &setup = m_document->viewState().outputSetup();
            // A ring needs at least three channels: with 8 the values cycle from 1 to 8, while 2
            // channels leave the cycle as `base` had it.
            if (setup.channels >= 3 && setup.ring)
                g.valueCycle = ContainerGeometry::ValueCycle{1, double(setup.channels)};
        }
    }
    return g;
}

std::optional<Strip::ValueRange> StripAssembly::clampRange(const Strip &strip) const
{
    if (!m_document)
        return std::nullopt;
    DocumentStrips &strips = m_document->strips();
    // An explicit range wins over the floor, which is asked for only when there is no range. A
    // floor of 0 alone gives 0 up to infinity, so only the lower end is limited.
    if (const std::optional<Strip::ValueRange> range = strips.effectiveClampRange(strip.id))
        return range;
    if (const std::optional<double> floor = strips.valueWindowFloor(strip.id))
        return Strip::ValueRange{*floor, std::numeric_limits<double>::infinity()};
    return std::nullopt;
}

bool StripAssembly::outlinesWholeStrip(const Strip &strip, const std::optional<StripPoolHover> &hover) const
{
    // The hover must target the strip itself; one aimed at a layer of the strip does not outline
    // the whole.
    if (!m_document || !hover || hover->target != StripDropTarget::strip(strip.id))
        return false;
    const std::optional<PoolDropPlan> plan = m_document->strips().poolDropPlan(hover->objectID, hover->target);
    if (!plan)
        return false;
    // A plan that makes a new layer outlines at once. A plan for an existing layer must also pass
    // that layer's own acceptance check, and any other plan outlines nothing.
    if (std::holds_alternative<PoolDrop::NewLayer>(*plan))
        return true;
    const auto *layer = std::get_if<PoolDrop::Layer>(&*plan);
    return layer && m_document->strips().acceptsPoolDrop(hover->objectID, layer->stripID, layer->layerID);
}

bool StripAssembly::canAcceptPoolObject(const QString &stripID, const QString &objectID, const QString &layerID) const
{
    if (!m_document)
        return false;
    // An object missing from the index is refused before the strip is looked up; an unknown strip
    // or layer id is refused as well.
    const TesselDocument::ObjectIndex &index = m_document->objectIndex();
    const auto found = index.constFind(objectID);
    if (found == index.constEnd())
        return false;
    const Strip *strip = m_document->strips().strip(stripID);
    if (!strip)
        return false;
    // The container type of the hovered layer decides, whichever layer is active, so two layers of
    // one strip can answer differently for the same object.
    for (const StripLayer &layer : strip->layers)
        if (layer.id == layerID)
            return ContainerTypes::canLoad(**found, layer.containerType)
                || ContainerTypes::offersSeq2Auto(**found, layer.containerType);
    return false;
}
