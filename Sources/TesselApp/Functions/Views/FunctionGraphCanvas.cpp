/*
 * Shows the editor's graph as node cards on a canvas and turns clicks and drops there into editor
 * operations. A change of nodes first matches the cards to the nodes by ID; on a later turn the
 * cards are measured and their port frames handed to the editor. When the editor announces new
 * frames or edges, the wires are rebuilt from them, the remove button is placed and the changed
 * parts of the overlay are repainted. Painting, hit testing and the button share one cache of
 * wires, refreshed on demand. From bottom to top lie the shadows, the cards, the overlay and the
 * remove button.
 */
#include "TesselApp/Functions/Views/FunctionGraphCanvas.h"

#include "TesselApp/Functions/GraphDropDelegate.h"
#include "TesselApp/Functions/GraphWireGeometry.h"
#include "TesselApp/Functions/Views/GraphNodeCard.h"
#include "TesselApp/Functions/Views/GraphPortDot.h"
#include "TesselApp/Functions/Views/GraphRemoveButton.h"
#include "TesselApp/Functions/Views/GraphSpriteCache.h"
#include "TesselApp/Preferences/TesselPreferences.h"

#include <Controls/TesselKitColours.h>
#include <Controls/TesselTooltips.h>
#include <PoolGraph/PoolGraphColours.h>

#include <QtCore/QMimeData>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <algorithm>

namespace {

/// Paints what lies above the cards; takes no input.
class Overlay : public QWidget
{
public:
    explicit Overlay(FunctionGraphCanvas *canvas)
        : QWidget(canvas)
        , m_canvas(canvas)
    {
        // The overlay covers the whole canvas, so without this attribute it would swallow the
        // presses meant for the cards and the wires.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setObjectName(QStringLiteral("graphOverlay"));
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The clip is the bounding box of the areas to repaint, so two distant dirty spots also
        // bring in whatever lies between them.
        m_canvas->paintOverlay(painter, QRectF(event->rect()));
    }

private:
    FunctionGraphCanvas *m_canvas;
};

QColor secondary(const QWidget *widget)
{
    return TesselKitColours::secondary(widget->palette());
}

} // namespace

FunctionGraphCanvas::FunctionGraphCanvas(FunctionGraphEditor &editor, QScrollArea *scrollArea, QWidget *parent)
    : QWidget(parent)
    , m_editor(editor)
    , m_scrollArea(scrollArea)
{
    setObjectName(QStringLiteral("graphCanvas"));
    setAcceptDrops(true);
    setAutoFillBackground(false);
    m_overlay = new Overlay(this);
    // The 14 given here belongs with the 7 that placeRemoveButton subtracts to centre the button
    // on the wire.
    m_removeWire = new GraphRemoveButton(
        14, [](const QPalette &palette) { return palette.color(QPalette::Highlight); }, this);
    m_removeWire->setObjectName(QStringLiteral("removeConnection"));
    m_removeWire->setAccessibleName(QStringLiteral("Remove connection"));
    tesselTooltip(m_removeWire, QStringLiteral("Remove connection"));
    m_removeWire->hide();
    QObject::connect(m_removeWire, &QAbstractButton::clicked, this, [this] {
        // The selection is read at the click, so the button needs no wire ID of its own. The local
        // copy keeps the ID valid while the removal changes the selection.
        if (const std::optional<QString> selected = m_editor.selectedEdgeID())
            m_editor.removeEdge(*selected);
    });

    QObject::connect(&m_editor, &FunctionGraphEditor::nodesChanged, this, [this] {
        syncCards();
        m_gather.request();
    });
    // A drag moves one card: only the wires and dots that changed are repainted.
    const auto wiresMoved = [this] {
        // The order matters: placeRemoveButton rebuilds the stale wires, and that rebuild is what
        // fills m_overlayDirty. Asking for the repaint earlier would pass on an outdated region.
        // The region is emptied afterwards so that the next change starts from nothing.
        m_wiresStale = true;
        placeRemoveButton();
        m_overlay->update(m_overlayDirty);
        m_overlayDirty = QRegion();
    };
    QObject::connect(&m_editor, &FunctionGraphEditor::edgesChanged, this, wiresMoved);
    QObject::connect(&m_editor, &FunctionGraphEditor::portFramesChanged, this, wiresMoved);
    QObject::connect(&m_editor, &FunctionGraphEditor::selectedEdgeIDChanged, this, [this] {
        // By now the editor reports the new selection, so m_shownSelection supplies the previous
        // one. Both wires are repainted, the old to lose the accent and the new to gain it. An
        // empty selection equals no wire's ID and so adds nothing.
        for (const Wire &wire : std::as_const(m_wires))
            if (wire.id == m_shownSelection || wire.id == m_editor.selectedEdgeID())
                m_overlay->update(wireArea(wire.bounds));
        m_shownSelection = m_editor.selectedEdgeID();
        placeRemoveButton();
    });
    // This repaints the whole overlay, because the dragged line can reach anywhere and the input
    // dots change colour with it.
    QObject::connect(
        &m_editor, &FunctionGraphEditor::pendingConnectionChanged, m_overlay, qOverload<>(&QWidget::update));
    if (m_scrollArea)
        m_scrollArea->viewport()->installEventFilter(this);
    // The editor may already hold nodes, for which no signal will come, so the first cards and
    // frames are asked for here.
    syncCards();
    m_gather.request();
}

FunctionGraphCanvas::~FunctionGraphCanvas() = default;

// Matches the cards to the editor's nodes by ID. A node that already has a card keeps the same
// widget and just receives the new data; new IDs get a card, and cards whose ID has gone are
// removed.
void FunctionGraphCanvas::syncCards()
{
    QSet<QString> present;
    bool membershipChanged = false;
    for (const FunctionGraphEditor::Node &node : m_editor.nodes()) {
        present.insert(node.id);
        if (GraphNodeCard *card = m_cards.value(node.id)) {
            card->setNode(node);
            continue;
        }
        auto *card = new GraphNodeCard(m_editor, node, this);
        card->installEventFilter(this);
        QObject::connect(card, &GraphNodeCard::framesMoved, this, [this] { m_gather.request(); });
        m_cards.insert(node.id, card);
        // A child added to a parent that is already visible stays hidden until it is shown.
        card->show();
        membershipChanged = true;
    }
    for (auto card = m_cards.begin(); card != m_cards.end();) {
        if (present.contains(card.key())) {
            ++card;
            continue;
        }
        card.value()->hide();
        // The card is hidden at once but deleted from the event loop, so it survives if the change
        // began in one of its own handlers.
        card.value()->deleteLater();
        card = m_cards.erase(card);
        membershipChanged = true;
    }
    // Restacking happens just when a card came or went. Moving a node, or reordering the same
    // nodes, leaves the stacking as it is.
    if (membershipChanged) {
        // Cards in node order, the overlay and the remove button above them.
        for (const FunctionGraphEditor::Node &node : m_editor.nodes())
            m_cards.value(node.id)->raise();
        m_overlay->raise();
        m_removeWire->raise();
        update();
    }
}

// The area to repaint for a card's shadow. paintEvent shifts the shadow 1 point down and grows it
// by up to 2, so it reaches 2 points out at the sides, 1 above and 3 below. One more point for the
// soft edge gives 3, 2, 3 and 4. Change these numbers together with paintEvent.
QRect FunctionGraphCanvas::shadowArea(const QRect &card)
{
    return card.adjusted(-3, -2, 3, 4);
}

QRect FunctionGraphCanvas::wireArea(const QRectF &bounds)
{
    // The selected wire's 3 points and the antialiased edge.
    return bounds.adjusted(-4, -4, 4, 4).toAlignedRect();
}

// Measures the cards and passes the result on in a fixed order. The editor gets the frames first,
// then may bring nodes back onto the canvas, and the size comes last because it depends on where
// the nodes ended up.
void FunctionGraphCanvas::gatherFramesNow()
{
    QHash<QString, QRectF> frames;
    frames.reserve(m_cards.size() * 3);
    for (GraphNodeCard *card : std::as_const(m_cards))
        card->collectFrames(frames);
    m_editor.setPortFrames(frames);
    m_editor.keepNodesOnCanvas();
    updateSize();
}

// Makes the canvas large enough for the content plus its room, and at least as large as the
// visible part. An extent of 900.2 by 300 in a viewport of 800 by 600 gives 901 by 600. Without a
// scroll area the present size is the lower bound, so the canvas can grow but not shrink.
void FunctionGraphCanvas::updateSize()
{
    const QSizeF extent = m_editor.contentExtent(room);
    const QSize visible = m_scrollArea ? m_scrollArea->viewport()->size() : size();
    const QSize wanted(std::max(int(std::ceil(extent.width())), visible.width()),
        std::max(int(std::ceil(extent.height())), visible.height()));
    if (wanted != size())
        resize(wanted);
}

void FunctionGraphCanvas::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The overlay has the canvas's exact rectangle, so both share one coordinate system and
    // paintOverlay can use the editor's port frames untranslated.
    m_overlay->setGeometry(rect());
}

// Watches the cards for moves and resizes, and the viewport for resizes. It just observes: the
// card branch returns false, so the card still handles its own event.
bool FunctionGraphCanvas::eventFilter(QObject *watched, QEvent *event)
{
    if (watched->parent() == this && qobject_cast<GraphNodeCard *>(watched)) {
        // The shadow reaches past the card, where the card's own repaint does not.
        const auto *card = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::Move) {
            // The shadow must vanish from the old place as well as appear at the new one, so both
            // areas are repainted.
            update(shadowArea(QRect(static_cast<QMoveEvent *>(event)->oldPos(), card->size())));
            update(shadowArea(card->geometry()));
        } else if (event->type() == QEvent::Resize) {
            update(shadowArea(QRect(card->pos(), static_cast<QResizeEvent *>(event)->oldSize())));
            update(shadowArea(card->geometry()));
        }
        return false;
    }
    if (m_scrollArea && watched == m_scrollArea->viewport() && event->type() == QEvent::Resize) {
        m_editor.setViewport(QSizeF(m_scrollArea->viewport()->size()));
        updateSize();
    }
    return QWidget::eventFilter(watched, event);
}

// Brings the wire cache up to date if it is stale, and adds the areas that changed to
// m_overlayDirty. It does not ask for a repaint itself; the constructor's wiresMoved does that. It
// is const, working on mutable members, so that hit testing and painting can call it.
void FunctionGraphCanvas::rebuildWires() const
{
    if (!m_wiresStale)
        return;
    m_wiresStale = false;
    // The old wires move in here, and those that are reused are taken out again. What remains at
    // the end has moved or gone, and its old area needs repainting.
    QHash<QString, Wire> earlier;
    for (Wire &wire : m_wires)
        earlier.insert(wire.id, std::move(wire));
    m_wires.clear();
    QList<QRect> dirty;
    const QHash<QString, QRectF> &frames = m_editor.portFrames();
    for (const FunctionGraphEditor::Edge &edge : m_editor.edges()) {
        const auto out = frames.constFind(FunctionGraphEditor::outputKey(edge.from));
        const auto in = frames.constFind(FunctionGraphEditor::inputKey(edge.to, edge.toPurpose));
        // An edge with an unmeasured port gets no wire for now. Once the frames arrive, the cache
        // is marked stale again and the wire appears.
        if (out == frames.cend() || in == frames.cend())
            continue;
        const QString id = edge.id();
        const QPointF from = out->center();
        const QPointF to = in->center();
        // Unchanged end points mean an unchanged curve, so the wire keeps its path and any hit
        // band already made. A wire that did move stays in earlier, so it marks two areas: the new
        // one below and the old one after the loop.
        if (auto kept = earlier.find(id); kept != earlier.end() && kept->from == from && kept->to == to) {
            m_wires.append(std::move(*kept));
            earlier.erase(kept);
            continue;
        }
        Wire wire{id, from, to, GraphWireGeometry::path(from, to), {}, std::nullopt};
        // The box around the control points is quick to compute and is sure to contain the curve,
        // though it can be larger than the curve itself.
        wire.bounds = wire.path.controlPointRect();
        dirty.append(wireArea(wire.bounds));
        m_wires.append(std::move(wire));
    }
    // Wires that moved or went, and dots that moved, came or went.
    for (const Wire &gone : std::as_const(earlier))
        dirty.append(wireArea(gone.bounds));
    for (auto frame = frames.cbegin(); frame != frames.cend(); ++frame) {
        const auto shown = m_shownFrames.constFind(frame.key());
        if (shown == m_shownFrames.cend() || *shown != *frame) {
            dirty.append(frame->adjusted(-2, -2, 2, 2).toAlignedRect());
            if (shown != m_shownFrames.cend())
                dirty.append(shown->adjusted(-2, -2, 2, 2).toAlignedRect());
        }
    }
    for (auto shown = m_shownFrames.cbegin(); shown != m_shownFrames.cend(); ++shown)
        if (!frames.contains(shown.key()))
            dirty.append(shown->adjusted(-2, -2, 2, 2).toAlignedRect());
    m_shownFrames = frames;
    // Past a handful of places, one repaint of everything is cheaper than a complex region.
    if (dirty.size() > 64)
        m_overlayDirty = QRegion(m_overlay->rect());
    else
        for (const QRect &area : std::as_const(dirty))
            m_overlayDirty += area;
}

std::optional<QString> FunctionGraphCanvas::wireAt(const QPointF &point) const
{
    rebuildWires();
    const double half = GraphWireGeometry::bandWidth / 2;
    // Searches from the last painted wire to the first, so that where wires cross the one on top
    // wins.
    for (auto wire = m_wires.crbegin(); wire != m_wires.crend(); ++wire) {
        // A cheap test before the costly one: with the 14-point band, a wire whose bounds run from
        // x 100 to 200 is considered from 93 to 207. The exact band is built when this test first
        // lets a point through, and then kept with the wire.
        if (!wire->bounds.adjusted(-half, -half, half, half).contains(point))
            continue;
        if (!wire->band)
            wire->band = GraphWireGeometry::hitBand(wire->from, wire->to);
        if (wire->band->contains(point))
            return wire->id;
    }
    return std::nullopt;
}

void FunctionGraphCanvas::placeRemoveButton()
{
    // Runs even without a selection, because wiresMoved relies on this call for the rebuild.
    rebuildWires();
    const std::optional<QString> selected = m_editor.selectedEdgeID();
    const auto wire = selected
        ? std::find_if(m_wires.cbegin(), m_wires.cend(), [&](const Wire &wire) { return wire.id == *selected; })
        : m_wires.cend();
    // Reached without a selection, and also when the selected edge has no wire because one of its
    // ports is unmeasured.
    if (wire == m_wires.cend()) {
        m_removeWire->hide();
        return;
    }
    // The button sits halfway between the two ports. For ends at (100, 40) and (200, 80) the
    // middle is (150, 60), and the button's corner goes to (143, 53).
    const QPointF middle = (wire->from + wire->to) / 2;
    m_removeWire->move(int(std::lround(middle.x() - 7)), int(std::lround(middle.y() - 7)));
    m_removeWire->show();
    m_removeWire->raise();
}

QColor FunctionGraphCanvas::pendingColour() const
{
    const std::optional<FunctionGraphEditor::PendingConnection> &pending = m_editor.pendingConnection();
    if (!pending)
        return secondary(this);
    const std::optional<FunctionGraphEditor::PortLocation> port = m_editor.inputPort(pending->currentPoint);
    if (!port)
        return secondary(this);
    return m_editor.isCompatible(pending->fromNodeID, port->nodeID, port->purpose)
        ? tesselNamedColour(TesselNamedColour::green)
        : tesselNamedColour(TesselNamedColour::red);
}

// An input dot is green unless an incompatible wire is being held over it. A port without a
// measured frame yields an empty rectangle, which contains no point, so it stays green.
QColor FunctionGraphCanvas::inputColour(const QString &nodeID, const QString &purpose) const
{
    const std::optional<FunctionGraphEditor::PendingConnection> &pending = m_editor.pendingConnection();
    if (pending) {
        const QRectF frame = m_editor.portFrames().value(FunctionGraphEditor::inputKey(nodeID, purpose));
        if (frame.contains(pending->currentPoint) && !m_editor.isCompatible(pending->fromNodeID, nodeID, purpose))
            return tesselNamedColour(TesselNamedColour::red);
    }
    return tesselNamedColour(TesselNamedColour::green);
}

// Paints in layers: the wires, then the line being dragged, then the port dots, so that the dots
// cover the line ends.
void FunctionGraphCanvas::paintOverlay(QPainter &painter, const QRectF &clip) const
{
    rebuildWires();
    const std::optional<QString> &selected = m_editor.selectedEdgeID();
    const QColor accent = palette().color(QPalette::Highlight);
    QPen plain(secondary(this), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    plain.setMiterLimit(10);
    QPen chosen = plain;
    chosen.setColor(accent);
    chosen.setWidthF(3);
    painter.setBrush(Qt::NoBrush);
    for (const Wire &wire : std::as_const(m_wires)) {
        if (!wire.bounds.adjusted(-2, -2, 2, 2).intersects(clip))
            continue;
        const QPen &pen = selected && *selected == wire.id ? chosen : plain;
        // The drawing is made relative to the wire's start and keyed by span, pen width and
        // colour. Wires from (10, 20) to (110, 60) and from (300, 0) to (400, 40) both span (100,
        // 40) and so have the same look. Whatever else comes to affect the drawing must join the
        // key.
        const QPointF span = wire.to - wire.from;
        // Half the pen lies outside the path, plus 1 point for the soft edge: 1.75 for a plain
        // wire and 2.5 for the selected one.
        const double margin = pen.widthF() / 2 + 1;
        GraphSpriteCache::draw(painter, wire.from,
            wire.bounds.translated(-wire.from).adjusted(-margin, -margin, margin, margin),
            GraphSpriteCache::look({span.x(), span.y(), pen.widthF()}, {pen.color()}), [&](QPainter &on) {
                on.setBrush(Qt::NoBrush);
                on.setPen(pen);
                on.drawPath(GraphWireGeometry::path(QPointF(), span));
            });
    }

    const QHash<QString, QRectF> &frames = m_editor.portFrames();
    if (const std::optional<FunctionGraphEditor::PendingConnection> &pending = m_editor.pendingConnection()) {
        const auto out = frames.constFind(FunctionGraphEditor::outputKey(pending->fromNodeID));
        // Without a measured output there is no start point, so no line is drawn.
        if (out != frames.cend()) {
            QPen line(pendingColour(), 2, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
            line.setMiterLimit(10);
            painter.setPen(line);
            painter.drawPath(GraphWireGeometry::path(out->center(), pending->currentPoint));
        }
    }

    const QColor border = TesselKitColours::faded(TesselKitColours::primary(palette()), 0.3);
    const QColor output = TesselPreferences::tesselDefaultSelectionColour().toQColor();
    for (const FunctionGraphEditor::Node &node : m_editor.nodes()) {
        for (const FunctionGraphEditor::Port &port : node.inputDescriptors) {
            const auto frame = frames.constFind(FunctionGraphEditor::inputKey(node.id, port.purpose));
            if (frame != frames.cend() && frame->adjusted(-1, -1, 1, 1).intersects(clip))
                GraphPortDot::paint(painter, frame->center(), inputColour(node.id, port.purpose), border);
        }
        const auto frame = frames.constFind(FunctionGraphEditor::outputKey(node.id));
        if (frame != frames.cend() && frame->adjusted(-1, -1, 1, 1).intersects(clip))
            GraphPortDot::paint(painter, frame->center(), output, border);
    }
}

void FunctionGraphCanvas::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Base));
    // The cards' shadows lie beneath them: black at 0.15, softened over 2 points, 1 point down.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Widened because a shadow reaches beyond the frame tested below; otherwise a card just
    // outside the area would lose the part of its shadow that falls inside.
    const QRectF clip = QRectF(event->rect()).adjusted(-4, -4, 4, 4);
    for (const GraphNodeCard *card : std::as_const(m_cards)) {
        const QRectF frame = QRectF(card->geometry()).translated(0, 1);
        if (!frame.intersects(clip))
            continue;
        const QRectF local(QPointF(), frame.size());
        GraphSpriteCache::draw(painter, frame.topLeft(), local.adjusted(-3, -3, 3, 3),
            GraphSpriteCache::look({0, local.width(), local.height()}), [&](QPainter &on) {
                on.setPen(Qt::NoPen);
                // Three black shapes are laid over one another, the largest first. The outer ring
                // has alpha 0.04, the next about 0.09, and the part under the card, where they
                // overlap, about 0.14. The corner radius grows with the shape, which keeps the
                // corners concentric.
                for (const auto &[grow, alpha] : {std::pair{2.0, 0.04}, std::pair{1.0, 0.05}, std::pair{0.0, 0.06}}) {
                    on.setBrush(QColor::fromRgbF(0, 0, 0, float(alpha)));
                    on.drawRoundedRect(local.adjusted(-grow, -grow, grow, grow), 7 + grow, 7 + grow);
                }
            });
    }
}

void FunctionGraphCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press away from the wires yields no ID, and so clears the selection.
    m_editor.setSelectedEdgeID(wireAt(event->position()));
    event->accept();
}

void FunctionGraphCanvas::dragEnterEvent(QDragEnterEvent *event)
{
    // Files are the window's; only text makes nodes here.
    if (event->mimeData()->hasText() && !event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void FunctionGraphCanvas::dragMoveEvent(QDragMoveEvent *event)
{
    // The same test as in dragEnterEvent, so the answer does not change while the drag crosses the
    // canvas.
    if (event->mimeData()->hasText() && !event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void FunctionGraphCanvas::dropEvent(QDropEvent *event)
{
    // The test for files comes first, so performDrop is not even tried on them. The event is
    // accepted just when performDrop reports success.
    if (event->mimeData()->hasUrls()
        || !GraphDropDelegate::performDrop(m_editor, *event->mimeData(), event->position())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}
