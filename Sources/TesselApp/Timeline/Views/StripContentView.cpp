/*
 * Lays out one strip from back to front: shading, layers, value grid, fold pulse, catcher and
 * ruler. Signals from the document, pane and preferences lead to a refresh, or mark a hidden strip
 * stale until it is shown again. A refresh reads the strip anew, works out one shared geometry,
 * feeds each child and restacks the children if their order is wrong. Pans and edits from the
 * layers or the catcher change the document or the pan scope and come back through the same
 * refresh. Once the document is detached, refresh and the catcher's document actions do nothing.
 */
#include "TesselApp/Timeline/Views/StripContentView.h"

#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Preferences/TesselPreferences.h"
#include "TesselApp/Shell/ApplicationPreferences.h"
#include "TesselApp/Strips/ContainerTypes.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselApp/Timeline/AutomationColours.h"
#include "TesselApp/Timeline/LayerInputs.h"
#include "TesselApp/Timeline/TimelinePaneModel.h"
#include "TesselApp/Timeline/Views/AlignedRulerOverlay.h"
#include "TesselApp/Timeline/Views/InactiveStripCatcher.h"
#include "TesselApp/Timeline/Views/LayerContentView.h"

#include <TesselCore/TCUndoManager.h>

#include <Container/ContainerStackView.h>
#include <Container/ContainerView.h>
#include <ContainerKinds/ContainerGridView.h>
#include <ContainerKinds/FoldPulseView.h>
#include <Input/MousePress.h>
#include <Values/FoldPulse.h>

#include <QtCore/QHash>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QStyleHints>

#include <algorithm>
#include <utility>

namespace {
// Without an active layer the first one is the target. An active ID that matches no layer gives
// none, not the first: layers A and B with active ID C yield null.
const StripLayer *targetLayerOf(const Strip &strip)
{
    if (strip.layers.isEmpty())
        return nullptr;
    if (!strip.activeLayerID)
        return &strip.layers.first();
    for (const StripLayer &layer : strip.layers)
        if (layer.id == *strip.activeLayerID)
            return &layer;
    return nullptr;
}

// Has no fallback to the first layer, so the ruler and the fold pulse's shift appear just for a
// layer that is really active.
const StripLayer *activeLayerOf(const Strip &strip)
{
    return strip.activeLayerID ? targetLayerOf(strip) : nullptr;
}
} // namespace

// The pan scope works on the pane's live zoom for this strip and writes the window it hands back
// to the strip through the document. The children start hidden, apart from the catcher, and get
// their places in the first refresh. The pane must be set before makeCatcher runs, as the catcher
// uses the pane's state.
StripContentView::StripContentView(
    TesselDocument &document, TimelinePaneModel &pane, const QString &stripID, QWidget *parent)
    : QWidget(parent)
    , m_document(&document)
    , m_pane(&pane)
    , m_stripID(stripID)
    , m_assembly(document, pane, ApplicationPreferences::instance())
    , m_panScope(pane.liveZooms().zoom(stripID),
          [doc = QPointer<TesselDocument>(&document), stripID](const StripValueWindowPanScope::Window &window) {
              if (doc)
                  doc->strips().setStripValueWindow(stripID, Strip::ValueRange{window.first, window.second});
          })
{
    setObjectName(QStringLiteral("stripContent"));
    m_ruler = new AlignedRulerOverlay(document, this);
    m_ruler->hide();
    m_outOfBounds = new ContainerOutOfBoundsView(this);
    m_outOfBounds->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_outOfBounds->hide();
    m_grid = new ContainerGridView(this);
    m_grid->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_grid->hide();
    m_pulse = new FoldPulseView(this);
    m_pulse->hide();
    makeCatcher();

    DocumentStrips &strips = document.strips();
    // A strip far from the view is hidden: it is drawn when the pane brings it back, so an edit of a
    // piece of thousands of strips draws those in view.
    const auto later = [this] {
        if (isVisible())
            scheduleRefresh();
        else
            setStale();
    };
    // The connections are kept in a list so that detachDocument can cut them while this view is
    // still alive.
    m_connections = {
        connect(&strips, &DocumentStrips::stripsChanged, this, later),
        connect(&strips, &DocumentStrips::activeStripIDChanged, this, later),
        connect(&strips, &DocumentStrips::selectionChanged, this, later),
        connect(&strips, &DocumentStrips::textEditRequestChanged, this, later),
        connect(&strips, &DocumentStrips::foldPulseChanged, this, later),
        connect(&document.pool(), &DocumentPool::structureRevisionChanged, this, later),
        connect(&document, &TesselDocument::documentWillChange, this, later),
        connect(&pane, &TimelinePaneModel::stripStateChanged, this, later),
    };
    if (document.undoManager)
        m_connections << connect(document.undoManager, &TCUndoManager::changeCountChanged, this, later);
    if (TesselPreferences *prefs = ApplicationPreferences::instance())
        m_connections << connect(prefs, &TesselPreferences::preferenceChanged, this, later);
}

StripContentView::~StripContentView()
{
    detachDocument();
}

// Cuts the signals first, so that no refresh is scheduled by them during the teardown, then
// detaches the layers. The pointer is cleared last and turns later refreshes into no-ops. The
// destructor runs it again, which does no harm since the list is empty by then.
void StripContentView::detachDocument()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    for (LayerContentView *view : layerViews())
        view->detachDocument();
    m_document = nullptr;
}

// Builds the catcher's actions and sources as closures that look up this view, its document or the
// pane when they run. They hold guarded pointers, so an action that arrives after a detach or a
// deletion falls through.
void StripContentView::makeCatcher()
{
    InactiveStripPaneState &state = m_pane->inactiveStrip();
    const QPointer<StripContentView> self(this);
    const QPointer<TimelinePaneModel> pane = m_pane;
    const auto doc = [self]() -> TesselDocument * { return self ? self->m_document.data() : nullptr; };
    InactiveStripActions actions;
    actions.activate = [doc](const QString &stripID, const QString &layerID) {
        if (TesselDocument *d = doc())
            d->strips().activate(stripID, layerID);
    };
    actions.setSelection = [doc](const QSet<QString> &ids) {
        if (TesselDocument *d = doc())
            d->inspector().setSelection(ids);
    };
    actions.beginGesture = [doc] {
        if (TesselDocument *d = doc())
            d->canvas().beginGesture();
    };
    actions.duplicate = [doc](const QSet<QString> &ids) {
        TesselDocument *d = doc();
        return d ? d->canvas().duplicateEvents(ids) : QSet<QString>();
    };
    actions.move = [doc](const QSet<QString> &ids, double dt, double dv) {
        if (TesselDocument *d = doc())
            d->canvas().move(ids, dt, dv);
    };
    actions.endGesture = [doc](const QString &name) {
        if (TesselDocument *d = doc())
            d->canvas().endGesture(name);
    };
    actions.events = [self]() -> ContainerEvents {
        const std::optional<InactiveStripTarget> target = self ? self->catcherTarget() : std::nullopt;
        return target ? target->events : ContainerEvents();
    };
    actions.onPan = [self](double offset) {
        if (self)
            self->pan(offset);
    };
    actions.onPanEnded = [self] {
        if (self)
            self->panEnded();
    };
    const QString stripID = m_stripID;
    actions.snappedCreatePoint = [self, stripID](double seconds, double value) {
        const std::optional<InactiveStripTarget> target = self ? self->catcherTarget() : std::nullopt;
        // With no target layer or no document, the point comes back unsnapped.
        if (!target || !self->m_document)
            return std::pair{seconds, value};
        return self->m_document->strips().snappedCreatePoint(stripID, target->layerID, seconds, value);
    };
    actions.createEvent = [doc](double seconds, double value, double duration) {
        if (TesselDocument *d = doc())
            d->canvas().createEventAsStep(seconds, value, duration);
    };
    actions.setGuides = [pane](std::optional<double> start, std::optional<double> end) {
        if (pane)
            pane->guideXTracker().set(start, end);
    };
    actions.scheduleRecentClear = [pane](const QString &id) {
        if (!pane)
            return;
        // Waits out the double-click interval before clearing the mark, so a second click still
        // finds it. The ID is compared when the timer fires: if strip A and then strip B are
        // activated within the interval, A's timer sees B and leaves it alone.
        QTimer::singleShot(QGuiApplication::styleHints()->mouseDoubleClickInterval(), pane, [pane, id] {
            if (pane && pane->inactiveStrip().recentlyActivated == id) {
                pane->inactiveStrip().recentlyActivated.reset();
                pane->notifyStripStateChanged();
            }
        });
    };
    InactiveStripCatcher::Sources sources;
    sources.target = [self] { return self ? self->catcherTarget() : std::nullopt; };
    sources.settings = [] {
        InactiveStripSettings settings;
        if (const TesselPreferences *prefs = ApplicationPreferences::instance()) {
            settings.showGuides = prefs->showGuides();
            settings.stickyGuides = prefs->stickyGuides();
        }
        // In seconds, like the catcher's clock: an interval of 400 milliseconds becomes 0.4.
        settings.doubleClickInterval = QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0;
        return settings;
    };
    sources.selectionColour = [self] {
        const TesselPreferences *prefs = ApplicationPreferences::instance();
        return prefs ? prefs->selectionColour().toQColor()
                     : (self ? self->palette().color(QPalette::Highlight) : QColor(Qt::blue));
    };
    sources.changed = [pane] {
        if (pane)
            pane->notifyStripStateChanged();
    };
    m_catcher = new InactiveStripCatcher(m_stripID, state, std::move(actions), std::move(sources), this);
}

// Built afresh for each call, so a gesture sees the current events. It returns none without a
// document, a strip or a target layer. The geometry comes from the last refresh and so includes
// the value window a running pan shows.
std::optional<InactiveStripTarget> StripContentView::catcherTarget() const
{
    if (!m_document)
        return std::nullopt;
    const Strip *strip = m_document->strips().strip(m_stripID);
    const StripLayer *layer = strip ? targetLayerOf(*strip) : nullptr;
    if (!layer)
        return std::nullopt;
    InactiveStripTarget target;
    target.stripID = strip->id;
    target.layerID = layer->id;
    target.containerType = layer->containerType;
    target.geometry = LayerInputs::layerGeometry(*m_document, *strip, *layer, m_geometry);
    target.events = m_document->canvas().events(strip->id, layer->id);
    return target;
}

// A press number other than the one stored marks a new pan, which is opened with offset 0 before
// the real offset is applied. For press 4 with offsets 12 and 15, the scope gets 0, 12 and then
// 15, each measured from the same starting window.
void StripContentView::pan(double offset)
{
    // Without the window's press count, one pan lasts until its end.
    const std::int64_t press = MousePress::current() > 0 ? MousePress::current() : m_ownPresses;
    // Offsets count from the window at the pan's start, the first one included.
    if (!m_panScope.pan().origin || m_panScope.pan().origin->press != press)
        m_panScope.onPan(0, press);
    m_panScope.onPan(offset, press);
    refresh();
}

void StripContentView::panEnded()
{
    m_panScope.onPanEnded();
    // Gives the next pan a new number where the window counts no presses; without this it would
    // continue from the old origin.
    ++m_ownPresses;
    refresh();
}

// Back to front, in the order of the last refresh; IDs that have no view are skipped.
QList<LayerContentView *> StripContentView::layerViews() const
{
    QList<LayerContentView *> out;
    for (const QString &id : m_order)
        if (LayerContentView *view = m_layers.find(id))
            out << view;
    return out;
}

QList<ContainerStackView *> StripContentView::stackViews() const
{
    QList<ContainerStackView *> out;
    // Hosts beyond those in use stay in m_stacks, hidden for reuse, and are left out here.
    // Visibility is tested relative to this view, so the answer is right even while the whole
    // strip is hidden.
    for (ContainerStackView *view : m_stacks)
        if (view->isVisibleTo(this))
            out << view;
    return out;
}

LayerContentView *StripContentView::layerView(const QString &layerID) const
{
    return m_layers.find(layerID);
}

// Layers get their active flag in refresh, so this is null until an active strip with a visible
// active layer has been refreshed.
ContainerView *StripContentView::activeCanvas() const
{
    for (LayerContentView *view : layerViews())
        if (view->inputs().active)
            return view->canvas();
    return nullptr;
}

void StripContentView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Out of view, it is drawn at its size when the pane brings it back.
    if (!m_stale)
        refresh();
}

// Brings each child in line with the document in one pass. It can be called at any time and leaves
// early if the document, the pane or the strip is gone. The order of steps matters: the geometry
// must be complete before the layers, grid and pulse take it, and the stack list is filled from
// back to front as the children are set up.
void StripContentView::refresh()
{
    if (!m_document || !m_pane)
        return;
    m_stale = false;
    TesselDocument &document = *m_document;
    DocumentStrips &strips = document.strips();
    const Strip *found = strips.strip(m_stripID);
    if (!found)
        return;
    // A copy, so that the layer pointers taken from it below stay valid whatever the calls in
    // between do to the document's strips.
    const Strip strip = *found;
    const TesselPreferences *prefs = ApplicationPreferences::instance();
    TesselCanvas &canvas = document.canvas();

    // The ruler row, then the content below it.
    const double rulerHeight = m_assembly.rulerHeight(strip);
    const StripLayer *active = activeLayerOf(strip);
    // Everything but the ruler goes into this rectangle: a height of 200 with a ruler of 15 leaves
    // 185 from y = 15. A strip lower than its ruler gets a height of 0, not a negative one.
    const QRect area(0, int(rulerHeight), width(), std::max(0, height() - int(rulerHeight)));
    // The scope must know the committed window before it is asked for the shown one below. A strip
    // without a window of its own takes the pane's default.
    m_panScope.setCommitted(
        StripValueWindows::committedWindow(strip).value_or(m_pane->valueWindows().defaultValueWindow(strip)));
    ContainerGeometry g = m_assembly.stripGeometry(strip, m_pane->baseGeometry(), width(), height());
    // The scope's window replaces the one in the geometry, so a pan shows before it is written to
    // the strip.
    const StripValueWindowPanScope::Window shown = m_panScope.shownWindow();
    g.valueWindow = {shown.first, shown.second};
    // Kept for catcherTarget, which the catcher calls between refreshes.
    m_geometry = g;
    if (rulerHeight > 0 && active) {
        m_ruler->setGeometry(0, 0, width(), int(rulerHeight));
        m_ruler->setInputs(active->objectID, g);
        m_ruler->show();
    } else {
        m_ruler->hide();
    }
    // Used twice: as the bounds of the shading and as the valid range of the grid.
    const std::optional<Strip::ValueRange> clamp = m_assembly.clampRange(strip);

    // 1. The out-of-range shading.
    if (strip.showGrid && clamp) {
        m_outOfBounds->setGeometry(area);
        m_outOfBounds->setInputs(g, ContainerGridInputs::Range{clamp->first, clamp->second});
        m_outOfBounds->show();
    } else {
        m_outOfBounds->hide();
    }
    // Back to front; restacked only when the order is another, since every raise repaints.
    QList<QWidget *> stack{m_outOfBounds};

    // 2. The visible layers, the last one backmost.
    QList<QString> order;
    // Runs from the last layer to the first: layers A, B and C with B hidden give C, A, so A is
    // drawn on top.
    for (qsizetype i = strip.layers.size() - 1; i >= 0; --i)
        if (!strip.layers[i].hidden)
            order << strip.layers[i].id;
    // Views are matched to layers by ID, and the loop below pairs views[i] with order[i], so both
    // lists must keep the same order.
    const QList<LayerContentView *> views
        = m_layers.sync(order, [this, &document](const QString &) { return new LayerContentView(document, this); });
    m_order = order;
    const bool stripIsActive = strips.activeStripID() == strip.id;
    const InactiveStripPaneState &state = m_pane->inactiveStrip();
    LayerPaneInputs pane;
    // The two counters are added so that a request from either one changes the token: 3 and 5 give
    // 8, and one more on either side gives 9.
    pane.focusRequestToken = state.focusRequestToken + m_pane->focusRequestToken();
    pane.ghostRequest = state.ghostRequest;
    pane.accentColour = palette().color(QPalette::Highlight);
    pane.annotationFill = palette().color(QPalette::Button);
    QColor stroke = palette().color(QPalette::WindowText);
    stroke.setAlphaF(0.26F);
    pane.annotationStroke = stroke;
    const double opacity = prefs ? prefs->inactiveLayerOpacity() : 1;
    const QPointer<StripContentView> self(this);
    // Back to front: shading, the layers, grid, pulse, catcher, ruler.
    // By id, once: a strip of thousands of layers would otherwise search them all for each one.
    QHash<QString, const StripLayer *> layersByID;
    // The pointers lead into the local copy of the strip, whose layer list is not changed during
    // this pass.
    layersByID.reserve(strip.layers.size());
    for (const StripLayer &l : strip.layers)
        layersByID.insert(l.id, &l);
    // Past a few dozen layers the inactive ones that show their cards alone are drawn together, each
    // run of them between two layers of their own in one canvas.
    const bool stacked = views.size() > layersDrawnApart;
    std::vector<ContainerStackView::Layer> run;
    qsizetype runs = 0;
    // Hands the collected layers to the next host and starts an empty run. With inactive card
    // layers P and Q, an automation layer and a card layer R, the first host takes P and Q, the
    // automation view stands alone, and a second host takes R. Calling it with nothing collected
    // does nothing.
    const auto closeRun = [&] {
        if (run.empty())
            return;
        // Hosts are created as needed and reused by position in later refreshes.
        if (runs == m_stacks.size())
            m_stacks << new ContainerStackView(this);
        ContainerStackView *host = m_stacks[runs++];
        host->setGeometry(area);
        host->setLayers(std::exchange(run, {}));
        host->show();
        stack << host;
    };
    for (qsizetype position = 0; position < views.size(); ++position) {
        LayerContentView *view = views[position];
        const StripLayer *layer = layersByID.value(order[position]);
        if (!layer)
            continue;
        // Both conditions are needed: the strip is the active one, and this layer is its active
        // layer. A strip without an active layer ID has none.
        const bool isActive = stripIsActive && strip.activeLayerID == layer->id;
        LayerPaneInputs forLayer = pane;
        if (isActive)
            forLayer.externalGuideValue = state.jumpDragGuideValue;
        view->setGeometry(area);
        LayerEditWiring wiring;
        wiring.stripID = strip.id;
        wiring.layerID = layer->id;
        wiring.guides = &m_pane->guideXTracker();
        wiring.onPan = [self](double offset) {
            if (self)
                self->pan(offset);
        };
        wiring.onPanEnded = [self] {
            if (self)
                self->panEnded();
        };
        // The canvas shows each edit before its next event.
        wiring.refreshed = [self] {
            if (self)
                self->refresh();
        };
        // Also done for a layer about to join a run, because the host draws that layer's canvas
        // and it must be up to date.
        view->setInputs(
            strip, *layer, LayerInputs::make(document, prefs, strip, *layer, g, isActive, forLayer), wiring, opacity);
        if (stacked && !isActive && LayerKindViews::showsCardsAlone(layer->containerType)) {
            // The host takes over the drawing, with the layer's opacity, so the view itself is
            // hidden and left out of the stack.
            run.push_back({view->canvas(), opacity});
            view->hide();
        } else {
            // The run has to be closed before this view is added, or the layers behind it would
            // end up in front of it.
            closeRun();
            view->show();
            stack << view;
        }
    }
    closeRun();
    // Hosts left over from a refresh with more runs are emptied as well as hidden, so they keep no
    // canvas of a layer that may since have gone.
    for (qsizetype i = runs; i < m_stacks.size(); ++i) {
        m_stacks[i]->setLayers({});
        m_stacks[i]->hide();
    }

    // 3. The value grid.
    if (strip.showGrid && !ContainerTypes::isAnnotationStrip(strip)) {
        ContainerGridInputs grid;
        grid.geometry = g;
        grid.minSpacing = 24;
        grid.label = DocumentStrips::gridLabel(strip, document.viewState().outputSetup());
        if (clamp)
            grid.validRange = ContainerGridInputs::Range{clamp->first, clamp->second};
        grid.parameterName = strips.flexParameterCaption(strip.id);
        grid.parameterNameColour = tesselAutomationSegmentColour(strip, prefs);
        if (ContainerTypes::isPanningStrip(strip)) {
            // Panning strips get a fixed step of 1 that may be subdivided; strips that show
            // structure levels get the same step without subdivision.
            grid.forcedStep = 1;
            grid.subdividesForcedStep = true;
        } else if (ContainerTypes::showsStructureLevels(strip)) {
            grid.forcedStep = 1;
        }
        grid.ladder = strips.gridLadder(strip.id);
        m_grid->setGeometry(area);
        m_grid->setInputs(grid);
        m_grid->show();
    } else {
        m_grid->hide();
    }
    // Added even when hidden, so it is already in its place above the layers when it is shown
    // again.
    stack << m_grid;

    // 4. The fold pulse over the active strip.
    const QVariant pulse = strips.foldPulse();
    // The pulse travels as a QVariant, so one that holds no FoldPulse hides the view, just as an
    // inactive strip or a switched-off animation does.
    if (prefs && prefs->showFoldAnimation() && stripIsActive && pulse.canConvert<FoldPulse>()) {
        ContainerGeometry pg = g;
        if (active) {
            // The shifts are put on a copy of the geometry, so the pulse lines up with the loaded
            // object while the other children keep the plain one.
            pg.timeShift = canvas.loadedObjectAbsoluteStart(active->objectID);
            pg.valueShift
                = canvas.alignmentShift(active->objectID, strips.resolvedContainerTypeSpec(strip.id).valueKey);
        }
        const bool automation = active && isAutomationLayerType(active->containerType);
        m_pulse->setGeometry(area);
        m_pulse->setInputs(pulse.value<FoldPulse>(), pg, 7,
            automation ? std::optional(tesselAutomationPointColour(strip, prefs)) : std::nullopt, std::nullopt);
        m_pulse->show();
        stack << m_pulse;
    } else {
        m_pulse->hide();
    }

    // 5. The catcher over a strip that is not the active one.
    if (InactiveStripGesture::catcherPresent(state, strips.activeStripID(), strip.id)) {
        m_catcher->setGeometry(area);
        m_catcher->show();
        stack << m_catcher;
    } else {
        m_catcher->hide();
    }
    if (m_ruler->isVisible())
        stack << m_ruler;
    // Where each child stands, found once rather than searched for each widget of the stack.
    QHash<const QObject *, qsizetype> place;
    // Qt keeps child widgets in this list in stacking order, the lowest first, so an index can be
    // read as a height.
    const QObjectList &kids = children();
    place.reserve(kids.size());
    for (qsizetype i = 0; i < kids.size(); ++i)
        place.insert(kids[i], i);
    // Each widget must stand higher than the one before it; gaps are fine. Places 2, 5, 7 pass,
    // while 2, 7, 5 fail at the last one. A widget that is not a child gets -1 and fails as well.
    qsizetype below = -1;
    const bool inOrder = std::all_of(stack.cbegin(), stack.cend(), [&](const QWidget *widget) {
        const qsizetype at = place.value(widget, -1);
        return std::exchange(below, at) < at;
    });
    if (!inOrder) {
        // The first goes to the bottom and the others are raised in turn, so the last one ends on
        // top and children outside the list lie below the raised ones.
        stack.first()->lower();
        for (qsizetype i = 1; i < stack.size(); ++i)
            stack[i]->raise();
    }
}
