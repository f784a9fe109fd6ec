/*
 * Stacks one lane per visible layer of a strip and hands each its cards, geometry and callbacks.
 * Signals of the document's parts and the setters lead to refresh(), which reads the document anew
 * and pushes complete inputs into the lanes, so no lane keeps state that has to be patched. The
 * active layer's lane alone gets editing callbacks; they call TesselCanvas and mostly refresh
 * straight afterwards. Those callbacks hold plain references to the document, so detachDocument()
 * has to run before the document goes.
 */
#include "TesselApp/Canvas/Views/ActiveStripLanes.h"

#include "TesselApp/Canvas/ChildDrawDescriptorConversion.h"
#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Document/TesselEventClipboard.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/ContainerTypes.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/TCUndoManager.h>
#include <TesselPluginAPI/Plugins/TesselPluginProtocols.h>

#include <Container/ContainerView.h>
#include <Container/VolumeContainerView.h>
#include <Values/ContainerHit.h>

#include <QtCore/QTimer>
#include <QtWidgets/QVBoxLayout>

ActiveStripLanes::ActiveStripLanes(TesselDocument &document, QWidget *parent)
    : QWidget(parent)
    , m_document(&document)
    , m_layout(new QVBoxLayout(this))
    , m_kinds(document, [this] { scheduleRefresh(); })
{
    setObjectName(QStringLiteral("activeStripLanes"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(1);
    // The trailing stretch takes up spare height, so the lanes stay packed at the top; refresh()
    // inserts new lanes before it.
    m_layout->addStretch(1);
    DocumentStrips &strips = document.strips();
    // The connections are kept so that detachDocument() can cut them while both this widget and
    // the senders still live.
    m_connections = {
        connect(&strips, &DocumentStrips::stripsChanged, this, &ActiveStripLanes::scheduleRefresh),
        connect(&strips, &DocumentStrips::activeStripIDChanged, this, &ActiveStripLanes::scheduleRefresh),
        connect(&strips, &DocumentStrips::selectionChanged, this, &ActiveStripLanes::scheduleRefresh),
        connect(&strips, &DocumentStrips::textEditRequestChanged, this, &ActiveStripLanes::scheduleRefresh),
        connect(&strips, &DocumentStrips::foldPulseChanged, this, &ActiveStripLanes::scheduleRefresh),
        connect(&document.pool(), &DocumentPool::structureRevisionChanged, this, &ActiveStripLanes::scheduleRefresh),
        connect(&document, &TesselDocument::documentWillChange, this, &ActiveStripLanes::scheduleRefresh),
    };
    // The undo manager may be null; one that is set on the document after construction is not
    // connected here.
    if (document.undoManager)
        m_connections << connect(
            document.undoManager, &TCUndoManager::changeCountChanged, this, &ActiveStripLanes::scheduleRefresh);
    refresh();
}

QList<VolumeContainerView *> ActiveStripLanes::lanes() const
{
    // Lanes come in layer order, top first. A lane widget destroyed elsewhere leaves a null
    // pointer and is skipped, so positions in the result can differ from those in m_lanes.
    QList<VolumeContainerView *> out;
    for (const QPointer<VolumeContainerView> &lane : m_lanes)
        if (lane)
            out << lane.data();
    return out;
}

// Null when the shown strip is not the document's active one, when its active layer is hidden, or
// after detachDocument().
ContainerView *ActiveStripLanes::activeCanvas() const
{
    return m_activeCanvas.data();
}

void ActiveStripLanes::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The geometry given to the lanes contains their width, so a new size needs new inputs.
    scheduleRefresh();
}

void ActiveStripLanes::scheduleRefresh()
{
    m_refresh.request();
}

// Once m_document is null, a refresh still pending returns at its first check. Calling this twice
// does no harm to the lanes, as the list is empty by then.
void ActiveStripLanes::detachDocument()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_document = nullptr;
    m_kinds.detachDocument();
    for (const QPointer<VolumeContainerView> &lane : std::as_const(m_lanes))
        if (lane) {
            // deleteLater() leaves the lane alive for a while, and its callbacks refer to the
            // document and canvas; empty inputs and callbacks drop those references now.
            lane->setInputs({}, {});
            lane->deleteLater();
        }
    m_lanes.clear();
    m_activeCanvas.clear();
}

// With no id the lanes follow the document's active strip; with an id they stay on that strip
// whichever one is active.
void ActiveStripLanes::setStripID(const std::optional<QString> &stripID)
{
    if (m_stripID == stripID)
        return;
    m_stripID = stripID;
    scheduleRefresh();
}

void ActiveStripLanes::setValueWindowSource(std::function<std::pair<double, double>(const Strip &)> source)
{
    m_valueWindowSource = std::move(source);
    scheduleRefresh();
}

// Replaces the view state's zoom and scroll from now on. Unlike the other setters it refreshes
// before returning, so the lanes have the new axis when the caller goes on; an unchanged pair
// costs nothing.
void ActiveStripLanes::setTimeAxis(double pixelsPerSecond, double scrollSeconds)
{
    const std::pair<double, double> axis{pixelsPerSecond, scrollSeconds};
    if (m_timeAxis == axis)
        return;
    m_timeAxis = axis;
    refresh();
}

void ActiveStripLanes::refresh()
{
    if (!m_document)
        return;
    DocumentStrips &strips = m_document->strips();
    // A strip fixed by setStripID() can be shown while another is active. Its lanes then draw
    // cards but take no edits, because stripIsActive is false.
    const Strip *active = m_stripID ? strips.strip(*m_stripID) : strips.activeStrip();
    const bool stripIsActive = active != nullptr && strips.activeStripID() == active->id;
    QList<StripLayer> visible;
    if (active)
        for (const StripLayer &layer : active->layers)
            if (!layer.hidden)
                visible << layer;

    // Lanes are reused by position, not by layer id: with layers A, B, C and A hidden, the first
    // two widgets now show B and C and the third goes. Without a strip, visible is empty and all
    // lanes go.
    while (m_lanes.size() > visible.size()) {
        // Never deleted under a running callback of its own.
        if (VolumeContainerView *lane = m_lanes.takeLast())
            lane->deleteLater();
    }
    while (m_lanes.size() < visible.size()) {
        auto *lane = new VolumeContainerView(this);
        // The count of existing lanes is the index: with two lanes the new one goes in at 2, below
        // them and above the stretch.
        m_layout->insertWidget(int(m_lanes.size()), lane);
        m_lanes << lane;
    }
    // Cleared before the early return and set again in the loop, so it can't keep pointing at a
    // lane that no longer shows the active layer.
    m_activeCanvas.clear();
    if (!active)
        return;

    const QString stripID = active->id;
    const ContainerTypeSpec containerType = strips.resolvedContainerTypeSpec(stripID);
    // First match wins: the live window of m_kinds, the installed source, the strip's own window,
    // the container type's default range. It is worked out once so that all lanes of the strip
    // share one value scale. The source is called even when a live window exists, as value_or()
    // evaluates its argument first.
    const Strip::ValueRange window = m_kinds.liveWindow().value_or(
        m_valueWindowSource ? m_valueWindowSource(*active) : active->valueWindow.value_or(containerType.defaultRange));
    const DocumentViewState &view = m_document->viewState();
    TesselCanvas &canvas = m_document->canvas();
    const QColor selectionColour = palette().color(QPalette::Highlight);

    for (qsizetype i = 0; i < visible.size(); ++i) {
        const StripLayer &layer = visible[i];
        VolumeContainerView *lane = m_lanes[i];
        lane->setFixedHeight(int(active->height));
        // Both parts are needed, since a strip keeps an activeLayerID of its own even while
        // another strip is active.
        const bool isActive = stripIsActive && active->activeLayerID == layer.id;

        ContainerInputs inputs;
        // Layer types whose cards are replaced by another view get an empty event list, which
        // spares building cards.
        if (!LayerKindViews::replacesCards(layer.containerType))
            inputs.events = isActive ? canvas.events() : canvas.events(stripID, layer.id);
        inputs.selection = isActive ? strips.selection() : ContainerIDs();
        ContainerGeometry &g = inputs.geometry;
        g.pixelsPerSecond = m_timeAxis ? m_timeAxis->first : view.pixelsPerSecond;
        g.scrollSeconds = m_timeAxis ? m_timeAxis->second : view.scrollSeconds;
        // A lane just created may have no width until the layout has run; this widget's own width
        // stands in until then.
        g.size = QSizeF(lane->width() > 0 ? lane->width() : width(), active->height);
        g.valueWindow = {window.first, window.second};
        g.timeShift = canvas.loadedObjectAbsoluteStart(layer.objectID);
        g.flipsValueAxis = strips.drawsValueAxisFlipped(stripID);
        ContainerConfig &config = inputs.config;
        config.barHeight = containerDefaultBarHeight;
        config.valueStep = containerType.valueStep;
        config.valueStepCoarse = containerType.valueStepCoarse;
        config.valueStepFine = containerType.valueStepFine;
        config.valueUnit = containerType.valueUnit;
        config.selectionColour = selectionColour;
        config.showGuides = true;
        // The x step is scaled down by 1000 and the y step is passed as stored: an x step of 2000
        // arrives as 2. With snapping off, the config keeps its default step.
        if (layer.snapXEnabled)
            config.snapXStep = layer.snapXStep / 1000;
        if (layer.snapYEnabled)
            config.snapYStep = layer.snapYStep;
        if (layer.containerType == QStringLiteral("Annotation"))
            config.textLines = 1;
        inputs.isInteractive = isActive;
        inputs.canPaste = !TesselEventClipboard::shared().isEmpty();
        // The request goes to the active lane alone, and a value of another type, such as an empty
        // one, is ignored.
        if (isActive && strips.textEditRequest().canConvert<ContainerTextEditRequest>())
            inputs.textEditRequest = strips.textEditRequest().value<ContainerTextEditRequest>();

        ContainerCallbacks callbacks;
        if (isActive) {
            // An edit can lead to this widget being destroyed before the callback returns; the
            // guarded pointer then turns the refresh into a no-op.
            QPointer<ActiveStripLanes> self(this);
            const auto refreshed = [self] {
                if (self)
                    self->refresh();
            };
            TesselDocument &document = *m_document;
            callbacks.onSelect = [&document, refreshed](const ContainerIDs &ids) {
                document.strips().setSelection(ids);
                refreshed();
            };
            // The snapshot for undo is taken here; the move and resize callbacks that follow
            // change the sequence step by step, and onGestureEnded turns them into one undo step.
            callbacks.onGestureBegan = [&canvas] { canvas.beginGesture(); };
            callbacks.onGestureEnded = [&canvas, refreshed](const QString &name) {
                canvas.endGesture(name);
                refreshed();
            };
            callbacks.onMove = [&canvas, refreshed](const ContainerIDs &ids, double dt, double dv) {
                canvas.move(ids, dt, dv);
                refreshed();
            };
            callbacks.onMovePreservingSecondValueRange
                = [&canvas, refreshed](const ContainerIDs &ids, double dt, double dv) {
                      canvas.moveGlissandoPreservingRange(ids, dt, dv);
                      refreshed();
                  };
            callbacks.onResize = [&canvas, refreshed](const ContainerIDs &ids, double dt) {
                canvas.resize(ids, dt);
                refreshed();
            };
            callbacks.onTrimStart = [&canvas, refreshed](const ContainerIDs &ids, double dt) {
                canvas.trimStart(ids, dt);
                refreshed();
            };
            // Stores which edge was grabbed, so it has to come before the first
            // onResizeSecondValue of the drag. The ids are not needed for that.
            callbacks.onBeginRangeResize
                = [&canvas](const ContainerIDs &, bool upper) { canvas.beginRangeResize(upper); };
            callbacks.onResizeSecondValue = [&canvas, refreshed](const ContainerIDs &ids, double delta) {
                canvas.resizeEventRange(ids, delta);
                refreshed();
            };
            callbacks.onCreate = [&canvas, refreshed](double start, double value, double duration) {
                // Registers no undo step itself and relies on the gesture open around it.
                canvas.createEvent(start, value, duration);
                refreshed();
            };
            callbacks.onDelete = [&canvas, refreshed](const ContainerIDs &ids) {
                canvas.deleteEvents(ids);
                refreshed();
            };
            callbacks.onCopy = [&canvas](const ContainerIDs &ids) { canvas.copyEvents(ids); };
            callbacks.onCut = [&canvas, refreshed](const ContainerIDs &ids) {
                // Copying comes first because it reads the children that the next call removes.
                // Locked events are copied but stay in place, as deleteEvents() skips them.
                canvas.copyEvents(ids);
                canvas.deleteEvents(ids);
                refreshed();
            };
            callbacks.onPaste = [&document, &canvas, refreshed] {
                // The earliest pasted event lands at the view's scroll position: with
                // scrollSeconds at 12 it starts at 12 s.
                const QSet<QString> pasted = canvas.pasteEvents(document.viewState().scrollSeconds);
                document.strips().setSelection(pasted);
                refreshed();
            };
            // The ids of the copies go back to the view that asked for them.
            callbacks.onDuplicate = [&canvas](const ContainerIDs &ids) { return canvas.duplicateEvents(ids); };
            callbacks.onFold = [&canvas, refreshed](const ContainerIDs &ids) {
                canvas.foldSelection(ids);
                refreshed();
            };
            callbacks.onUnfold = [&canvas, refreshed](const ContainerIDs &ids) {
                canvas.unfoldSelection(ids);
                refreshed();
            };
            callbacks.onToggleMute = [&canvas, refreshed](const ContainerIDs &ids) {
                canvas.toggleMute(ids);
                refreshed();
            };
            callbacks.onEventContextMenu = [&document, &canvas](const QString &id, const ContainerIDs &ids) {
                return std::optional<MenuEntries>(canvas.eventContextMenu(id, ids, document.viewState().scrollSeconds));
            };
            callbacks.onGhostChildren
                = [&canvas](const QString &id, bool recursive) { return canvas.ghostChildEvents(id, recursive); };
            callbacks.onEditText = [&document, refreshed](const QString &id, const QString &text) {
                document.inspector().setAnnotationText(text, id);
                refreshed();
            };
        }
        // Every lane draws its cards the way the layer type's child-view plug-in describes them.
        if (const std::shared_ptr<TesselChildViewPlugin> plugin
            = m_document->pool().childViewPlugin(layer.containerType))
            callbacks.childDrawDescriptor
                = [plugin, configuration = m_document->pool().childViewConfiguration(layer.containerType),
                      &document = *m_document](const ContainerEvent &event) -> std::optional<ChildDrawDescriptor> {
                // The object is looked up by id at each call rather than captured, so a card whose
                // object has left the index gets no descriptor. The captured plug-in pointer keeps
                // the plug-in alive as long as the callback.
                const TesselObjectPtr object = document.objectIndex().value(event.id);
                if (!object)
                    return std::nullopt;
                return kitChildDrawDescriptor(plugin->descriptorForObject(object, configuration));
            };
        lane->setInputs(inputs, callbacks);
        // Receives the same inputs the lane was just given, so both work from one geometry and
        // value window.
        m_kinds.dress(*lane, *active, layer, inputs, isActive);
        if (isActive)
            m_activeCanvas = lane->canvas();
    }
}
