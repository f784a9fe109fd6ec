/*
 * Draws the pool's connection graph as draggable capsules joined by cords and keeps it in step
 * with the selection. Each watched signal runs refresh(), which reads the graph, sizes the canvas
 * and queues one check of the selection. Painting, hit testing and scrolling all take their
 * positions from scene(), which lays dragged positions over those of the layout cache. A click
 * goes through select() to the document and returns as a signal; scrollToSelection() then leaves
 * the view where it is for a clicked node and scrolls to one selected elsewhere.
 */
#include "TesselApp/Pool/Views/PoolConnectionGraphView.h"

#include "TesselApp/Document/EditRevisionTicker.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <PoolGraph/PoolGraphColours.h>
#include <Texture/TesselNoiseTexture.h>

#include <QtCore/QEasingCurve>
#include <QtCore/QVariantAnimation>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtSvg/QSvgRenderer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Eliding, measuring and painting must all use this font with the same size, 10 for a node and 8
// for a child, or the text would no longer fit its capsule.
QFont nodeFont(double points)
{
    QFont font;
    font.setPointSizeF(points);
    font.setWeight(QFont::Medium);
    return font;
}

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

/// `colour` at `alpha` over an opaque `under`, as one opaque colour.
QColor blended(const QColor &colour, double alpha, const QColor &under)
{
    // With alpha 0.55, a channel of 1.0 over 0.2 gives 0.55 + 0.09 = 0.64. The alpha of the two
    // colours themselves is ignored.
    const auto mix
        = [alpha](float top, float bottom) { return static_cast<float>(alpha * top + (1 - alpha) * bottom); };
    return QColor::fromRgbF(
        mix(colour.redF(), under.redF()), mix(colour.greenF(), under.greenF()), mix(colour.blueF(), under.blueF()));
}

/// A capsule's shadow, blurred once per size and state: black at α 0.25 spread over `blur` points.
const QImage &capsuleShadow(QSize size, bool selected)
{
    // The reference returned points into this table, so use it before the next call, which may
    // insert and move the entries.
    static QHash<quint64, QImage> shadows;
    // Height starts at bit 1 and width at bit 33, which leaves bit 0 for the state, so different
    // sizes and states do not share a key.
    const quint64 key = (quint64(size.width()) << 33) | (quint64(size.height()) << 1) | (selected ? 1 : 0);
    if (const auto found = shadows.constFind(key); found != shadows.cend())
        return *found;
    const int blur = selected ? 4 : 2;
    // The image is larger than the capsule by `blur` on each side; whoever draws it must shift it
    // back by that much.
    QImage image(size + QSize(2 * blur, 2 * blur), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Stacked rings imitate a blur: each is half a point wider per side than the next, so the
    // centre collects all layers and the rim only one. Selected, four layers of alpha 15 (255 *
    // 0.25 / 4, cut to a whole number) add up to roughly a quarter black in the middle.
    for (int ring = blur; ring >= 1; --ring) {
        painter.setBrush(QColor(0, 0, 0, static_cast<int>(255 * 0.25 / blur)));
        const QRectF shadow
            = QRectF(QPointF(blur, blur), QSizeF(size)).adjusted(-ring * 0.5, -ring * 0.5, ring * 0.5, ring * 0.5);
        painter.drawRoundedRect(shadow, shadow.height() / 2, shadow.height() / 2);
    }
    painter.end();
    return *shadows.insert(key, image);
}

/// The empty state's picture: three dots joined by a dotted triangle.
class EmptyStateSymbol : public QWidget
{
public:
    EmptyStateSymbol() { setFixedSize(48, 48); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QSvgRenderer(QStringLiteral(":/TesselApp/symbols/point.3.connected.trianglepath.dotted.svg")).render(&painter);
    }
};

/// The label as it fits a node: at most 130 points wide with its padding (90 for a child).
QString elidedNodeLabel(const QString &label, bool child)
{
    const QFontMetricsF metrics(nodeFont(child ? 8 : 10));
    // The amounts taken off are the padding of both sides, 6 or 8 points each as in nodeText(),
    // leaving 78 points for a child and 114 for a node. Change them together. Eliding in the
    // middle keeps the start and the end of a name readable.
    return metrics.elidedText(label, Qt::ElideMiddle, child ? 90 - 12 : 130 - 16);
}

} // namespace

/// The painted drawing: cords, labels and capsules, with the pointer gestures on the nodes.
class PoolConnectionGraphView::Canvas : public QWidget
{
public:
    explicit Canvas(PoolConnectionGraphView &view)
        : m_view(view)
    {
        // Move events then arrive only while a button is held, which is all the drag needs.
        setMouseTracking(false);
        setAutoFillBackground(true);
        // paintEvent() mixes the cords against this same palette role, so the two must stay alike
        // for the cords to look translucent.
        setBackgroundRole(QPalette::Base);
    }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool event(QEvent *event) override;

private:
    PoolConnectionGraphView &m_view;
    // The node under the last left press, none between gestures or after a press on empty canvas;
    // move and release do nothing without it.
    std::optional<QString> m_pressed;
    QPointF m_pressPoint;
    // Decides at release whether the gesture was a drag or a click.
    bool m_dragging = false;
};

// Paints in layers: containment lines, cords, edge labels and then capsules, so that the later
// ones cover the ends and crossings of the earlier ones. An edge or node without a position in the
// scene is left out of its layer.
void PoolConnectionGraphView::Canvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Taken once, so that all layers of one paint agree on the positions.
    const PoolGraphScene scene = m_view.scene();
    const PoolConnectionGraph &graph = m_view.graph();

    const QColor gray = tesselNamedColour(TesselNamedColour::gray);
    const QColor background = palette().color(QPalette::Base);
    for (const PoolGraphEdge &edge : graph.edges) {
        if (edge.kind != PoolGraphEdge::Kind::containment)
            continue;
        const auto from = scene.positions.constFind(edge.from);
        const auto arrow = scene.arrowByEdgeID.constFind(edge.id());
        if (from == scene.positions.cend() || arrow == scene.arrowByEdgeID.cend())
            continue;
        QPen pen(withAlpha(gray, 0.4), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        // Dashes are counted in pen widths; at width 1 that is three points on and three off.
        pen.setDashPattern({3, 3});
        pen.setMiterLimit(10);
        painter.setPen(pen);
        // Ends at the back of the arrowhead, not its tip, so that the line does not show through
        // the translucent head.
        painter.drawLine(*from, arrow->back);
        QPainterPath head;
        head.moveTo(arrow->tip);
        head.lineTo(arrow->left);
        head.lineTo(arrow->right);
        head.closeSubpath();
        painter.fillPath(head, withAlpha(gray, 0.6));
    }
    for (const PoolGraphEdge &edge : graph.edges) {
        const std::optional<QColor> colour = poolGraphEdgeColour(edge);
        const auto from = scene.positions.constFind(edge.from);
        const auto to = scene.positions.constFind(edge.to);
        if (!colour || from == scene.positions.cend() || to == scene.positions.cend())
            continue;
        // Moves both control points sideways but not the ends, so cords with different offsets
        // spread apart between their nodes. An offset of 20 bows the middle of the cord by 15,
        // because the control points carry three quarters of the weight there.
        const double offset = scene.edgeOffsets.value(edge.id(), 0);
        const QPointF n = PoolGraphEdgeFan::perpendicular(*from, *to);
        // Half the horizontal distance gives level ends; the minimum keeps a curve when the nodes
        // are nearly above each other. From (100, 100) to (300, 200) without an offset the control
        // points are (200, 100) and (200, 200).
        const double h = std::max(std::abs(to->x() - from->x()) * 0.5, 40.0);
        QPainterPath cord(*from);
        cord.cubicTo(QPointF(from->x() + h, from->y()) + n * offset, QPointF(to->x() - h, to->y()) + n * offset, *to);
        // Opaque, mixed 55 % over the canvas: Qt rasterizes translucent strokes wider than one point about
        // ten times slower, and only crossings of two cords would show the difference.
        QPen pen(blended(*colour, 0.55, background), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(cord);
    }

    QFont labelFont;
    labelFont.setPointSizeF(8);
    const QFontMetricsF labelMetrics(labelFont);
    painter.setFont(labelFont);
    for (const PoolGraphEdge &edge : graph.edges) {
        const auto centre = scene.labelPositions.constFind(edge.id());
        if (centre == scene.labelPositions.cend())
            continue;
        const QSizeF text(labelMetrics.horizontalAdvance(edge.label), labelMetrics.height());
        // The label's box has 3 points of padding on each side and 1 above and below, centred on
        // the position the scene chose.
        const QRectF box(centre->x() - text.width() / 2 - 3, centre->y() - text.height() / 2 - 1, text.width() + 6,
            text.height() + 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(palette().color(QPalette::Window), 0.8));
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(box, Qt::AlignCenter, edge.label);
    }

    for (const PoolGraphNode &node : graph.nodes) {
        if (!scene.positions.contains(node.id))
            continue;
        const bool child = scene.childNodeIDs.contains(node.id);
        const bool selected = m_view.isSelected(node.id);
        const QFont font = nodeFont(child ? 8 : 10);
        // A reference into the view's text cache. It survives the nodeCapsule() call below because
        // that asks for the same label and size, which is already cached and inserts nothing.
        const QString &text = m_view.nodeText(node.label, child).elided;
        // Has a value here, since nodes without a position were skipped above.
        const QRectF capsule = *m_view.nodeCapsule(scene, node);
        const double radius = capsule.height() / 2;

        painter.setPen(Qt::NoPen);
        const int blur = selected ? 4 : 2;
        const QSize shadowSize(
            static_cast<int>(std::lround(capsule.width())), static_cast<int>(std::lround(capsule.height())));
        // Undoes the margin of the shadow image and drops the shadow one point below the capsule.
        painter.drawImage(capsule.topLeft() + QPointF(-blur, 1 - blur), capsuleShadow(shadowSize, selected));
        painter.setBrush(poolGraphNodeColour(node.kind));
        painter.drawRoundedRect(capsule, radius, radius);
        const double border = selected ? 2 : 1;
        painter.setPen(QPen(selected ? QColor(Qt::white) : QColor(0, 0, 0, 38), border));
        painter.setBrush(Qt::NoBrush);
        // Inset by half the border, so that the whole stroke stays inside the capsule and
        // selecting a node does not enlarge it.
        const QRectF inner = capsule.adjusted(border / 2, border / 2, -border / 2, -border / 2);
        painter.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
        painter.setPen(Qt::white);
        painter.setFont(font);
        painter.drawText(capsule, Qt::AlignCenter, text);
    }
}

void PoolConnectionGraphView::Canvas::mousePressEvent(QMouseEvent *event)
{
    m_pressed.reset();
    m_dragging = false;
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = m_view.nodeAt(event->position());
    m_pressPoint = event->position();
}

void PoolConnectionGraphView::Canvas::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const QPointF translation = event->position() - m_pressPoint;
    // Small jitters still count as a click: a movement of (2, 2) is about 2.8 points and is
    // ignored, (3, 1) is about 3.2 and starts the drag. Once dragging, the node also follows back
    // into this radius.
    if (!m_dragging && std::hypot(translation.x(), translation.y()) <= 3)
        return;
    m_dragging = true;
    m_view.dragNode(*m_pressed, translation);
}

void PoolConnectionGraphView::Canvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    // Copied, because the reset below destroys the stored id.
    const QString id = *m_pressed;
    m_pressed.reset();
    if (m_dragging)
        m_view.endDrag(id);
    else
        m_view.select(id);
    m_dragging = false;
}

void PoolConnectionGraphView::Canvas::contextMenuEvent(QContextMenuEvent *event)
{
    const std::optional<QString> id = m_view.nodeAt(event->pos());
    if (!id)
        return;
    QMenu menu(this);
    QAction *reveal = menu.addAction(QStringLiteral("Reveal in Pool"));
    reveal->setObjectName(QStringLiteral("revealInPoolAction"));
    // The id is captured by value, and the handler is tested when the action fires because it is a
    // replaceable function that may be empty.
    connect(reveal, &QAction::triggered, this, [this, node = *id] {
        if (m_view.revealInPool)
            m_view.revealInPool(node);
    });
    menu.exec(event->globalPos());
}

bool PoolConnectionGraphView::Canvas::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const std::optional<QString> id = m_view.nodeAt(help->pos());
        const auto node = std::find_if(m_view.graph().nodes.cbegin(), m_view.graph().nodes.cend(),
            [&](const PoolGraphNode &n) { return id && n.id == *id; });
        // Shows the full label, since the capsule may hold a shortened one. Over empty canvas a
        // tip still showing is hidden.
        if (node != m_view.graph().nodes.cend())
            QToolTip::showText(help->globalPos(), node->label, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

PoolConnectionGraphView::PoolConnectionGraphView(TesselDocument &document, QWidget *parent)
    : QWidget(parent)
    , m_document(document)
{
    // Both functions are defaults that can be replaced. readGraph must be set before the refresh()
    // at the end of this constructor, which calls it.
    revealInPool = [this](const QString &id) { m_document.strips().revealInPool(id); };
    readGraph = [this] { return m_document.inspector().connectionGraph(); };
    setObjectName(QStringLiteral("poolConnectionGraphView"));
    m_stack = new QStackedLayout(this);

    // Created without a parent; the layouts and the scroll area below take ownership as the
    // widgets are added.
    m_emptyState = new QWidget;
    m_emptyState->setObjectName(QStringLiteral("connectionsEmptyState"));
    auto *empty = new QVBoxLayout(m_emptyState);
    empty->addStretch();
    auto *symbol = new EmptyStateSymbol;
    empty->addWidget(symbol, 0, Qt::AlignHCenter);
    auto *title = new QLabel(QStringLiteral("No Connections"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    auto *description
        = new QLabel(QStringLiteral("No audio/video file links or parameter automation links exist in this pool yet."));
    description->setAlignment(Qt::AlignCenter);
    description->setWordWrap(true);
    empty->addWidget(title);
    empty->addWidget(description);
    empty->addStretch();
    m_stack->addWidget(m_emptyState);

    m_scrollArea = new QScrollArea;
    m_scrollArea->setObjectName(QStringLiteral("connectionsScrollArea"));
    // Bars that are always shown keep the viewport's size independent of the canvas size that
    // refresh() derives from it.
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The canvas keeps the size refresh() gives it instead of being fitted to the viewport.
    m_scrollArea->setWidgetResizable(false);
    m_canvas = new Canvas(*this);
    m_canvas->setObjectName(QStringLiteral("connectionsCanvas"));
    m_scrollArea->setWidget(m_canvas);
    tesselNoiseTexture(m_canvas);
    m_stack->addWidget(m_scrollArea);

    // Animates the scroll offset as one point, so both bars move in step.
    m_scroll = new QVariantAnimation(this);
    m_scroll->setDuration(250);
    m_scroll->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_scroll, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const QPointF point = value.toPointF();
        m_scrollArea->horizontalScrollBar()->setValue(static_cast<int>(std::lround(point.x())));
        m_scrollArea->verticalScrollBar()->setValue(static_cast<int>(std::lround(point.y())));
    });

    connect(&document.editTicker(), &EditRevisionTicker::tickChanged, this, &PoolConnectionGraphView::refresh);
    connect(&document.strips(), &DocumentStrips::selectionChanged, this, &PoolConnectionGraphView::refresh);
    connect(&document.pool(), &DocumentPool::selectedTreeNodeIDsChanged, this, &PoolConnectionGraphView::refresh);
    connect(&document.pool(), &DocumentPool::structureRevisionChanged, this, &PoolConnectionGraphView::refresh);
    // A finished layout comes back this way, and the refresh resizes the canvas for the new
    // positions.
    connect(&m_layoutCache, &PoolGraphAutoLayoutCache::positionsChanged, this, &PoolConnectionGraphView::refresh);
    refresh();
}

QWidget *PoolConnectionGraphView::canvas() const
{
    return m_canvas;
}

PoolGraphScene PoolConnectionGraphView::scene() const
{
    // Asking starts a layout of a new graph; until it arrives the previous positions stand.
    const PoolGraphLayout::Positions &positions = m_layoutCache.positions(m_graph);
    // Positions of nodes that have left the graph are not drawn.
    PoolGraphLayout::Positions current;
    for (const PoolGraphNode &node : m_graph.nodes) {
        // A dragged position wins over the layout, also after the drag has ended and when a later
        // layout arrives. A node with neither is missing from the scene until the layout places
        // it.
        if (const auto dragged = m_dragged.constFind(node.id); dragged != m_dragged.cend())
            current.insert(node.id, *dragged);
        else if (const auto laid = positions.constFind(node.id); laid != positions.cend())
            current.insert(node.id, *laid);
    }
    return PoolGraphScene(m_graph, current);
}

// May run at any time and repeatedly; it reads everything anew and keeps no record of which signal
// called it.
void PoolConnectionGraphView::refresh()
{
    const PoolConnectionGraph graph = readGraph();
    if (!(graph == m_graph))
        m_graph = graph;
    m_stack->setCurrentWidget(m_graph.nodes.isEmpty() ? m_emptyState : static_cast<QWidget *>(m_scrollArea));
    if (!m_graph.nodes.isEmpty()) {
        const PoolGraphScene current = scene();
        const QRectF bounds = current.contentBounds().value_or(QRectF());
        const QSize viewport = m_scrollArea->viewport()->size();
        // Leaves 40 points beyond the content but never less than the viewport: content ending at
        // 500.2 in a viewport 400 wide gives 541. Without any positions the bounds are empty and
        // the viewport's size stands.
        const QSize content(std::max(viewport.width(), static_cast<int>(std::ceil(bounds.right() + 40))),
            std::max(viewport.height(), static_cast<int>(std::ceil(bounds.bottom() + 40))));
        if (m_canvas->size() != content)
            m_canvas->resize(content);
        // Repaints even at an unchanged size, because the selection or the positions may be all
        // that changed.
        m_canvas->update();
    }
    // Compared once the event loop turns, so that the two writes of one click are seen together.
    if (!m_watchQueued) {
        m_watchQueued = true;
        // Tied to this view, so the queued call is dropped if the view is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_watchQueued = false;
                scrollToSelection();
            },
            Qt::QueuedConnection);
    }
}

// Scrolls to the single selected node, but only when it differs from the one seen last and was not
// clicked in this view.
void PoolConnectionGraphView::scrollToSelection()
{
    const std::optional<QString> watched = selectedNodeID(m_graph);
    // The first check only records the selection, so opening the view does not scroll.
    if (!m_watching) {
        m_watching = true;
        m_watchedID = watched;
        return;
    }
    if (watched == m_watchedID)
        return;
    m_watchedID = watched;
    if (!watched || watched == m_clickedNodeID) {
        // The click is used up here; selecting the same node from elsewhere later on scrolls to
        // it.
        m_clickedNodeID.reset();
        return;
    }
    const PoolGraphScene current = scene();
    if (const auto p = current.positions.constFind(*watched); p != current.positions.cend()) {
        const QSize viewport = m_scrollArea->viewport()->size();
        // Centres the node, held within the scroll range. With a viewport 400 wide on a canvas of
        // 1000, a node at 700 gives 500, one at 950 is held at 600 and one at 100 at 0.
        const double x = std::min(std::max(p->x() - viewport.width() / 2.0, 0.0),
            std::max(static_cast<double>(m_canvas->width() - viewport.width()), 0.0));
        const double y = std::min(std::max(p->y() - viewport.height() / 2.0, 0.0),
            std::max(static_cast<double>(m_canvas->height() - viewport.height()), 0.0));
        // Stopping first and starting from the bars' present values lets a new selection take over
        // in the middle of a scroll without a jump.
        m_scroll->stop();
        m_scroll->setStartValue(
            QPointF(m_scrollArea->horizontalScrollBar()->value(), m_scrollArea->verticalScrollBar()->value()));
        m_scroll->setEndValue(QPointF(x, y));
        m_scroll->start();
    }
    m_clickedNodeID.reset();
}

bool PoolConnectionGraphView::isSelected(const QString &id) const
{
    // Either selection counts, so several nodes can be highlighted at once, whereas
    // selectedNodeID() accepts only a single one.
    return m_document.strips().selection().contains(id) || m_document.pool().selectedTreeNodeIDs().contains(id);
}

void PoolConnectionGraphView::select(const QString &id)
{
    // Remembered for the check that follows the selection change, so that the view does not move
    // under the pointer.
    m_clickedNodeID = id;
    // An event is a child of the sequence the active layer edits: the canvas shows one card per child.
    const StripLayer *active = m_document.strips().activeLayer();
    // Null when there is no active layer, the layer has no object or the index does not know it;
    // the click then goes to the pool selection.
    const TesselObjectPtr edited
        = active && active->objectID ? m_document.objectIndex().value(*active->objectID) : TesselObjectPtr();
    const bool isEvent = edited
        && std::any_of(edited->subObjects().cbegin(), edited->subObjects().cend(),
            [&](const TesselObjectPtr &child) { return child->uuid() == id; });
    if (isEvent) {
        m_document.strips().setSelection({id});
        return;
    }
    // The event selection must be emptied, because selectedNodeID() prefers it to the pool's.
    // Between the two writes the old pool selection shows through, which is why refresh() leaves
    // the comparison to a queued call.
    m_document.strips().setSelection({});
    m_document.pool().setSelectedTreeNodeIDs({id});
}

std::optional<QString> PoolConnectionGraphView::selectedNodeID(const PoolConnectionGraph &graph) const
{
    const QSet<QString> &events = m_document.strips().selection();
    // Selected events hide the pool selection entirely: with two events selected the answer is
    // none, even if exactly one pool node is selected.
    const QSet<QString> &ids = events.isEmpty() ? m_document.pool().selectedTreeNodeIDs() : events;
    if (ids.size() != 1)
        return std::nullopt;
    const QString id = *ids.cbegin();
    // A selected object that has no node in the graph counts as no selection.
    for (const PoolGraphNode &node : graph.nodes)
        if (node.id == id)
            return id;
    return std::nullopt;
}

std::optional<QRectF> PoolConnectionGraphView::nodeCapsule(const PoolGraphScene &scene, const PoolGraphNode &node) const
{
    const auto position = scene.positions.constFind(node.id);
    if (position == scene.positions.cend())
        return std::nullopt;
    const QSizeF size = nodeText(node.label, scene.childNodeIDs.contains(node.id)).capsule;
    // The position is the capsule's centre: at (200, 100) a capsule of 60 by 20 starts at (170,
    // 90).
    return QRectF(position->x() - size.width() / 2, position->y() - size.height() / 2, size.width(), size.height());
}

// The reference points into the cache and holds only until another label is inserted.
const PoolConnectionGraphView::NodeText &PoolConnectionGraphView::nodeText(const QString &label, bool child) const
{
    // Eliding and measuring are the dearest part of a node's drawing: once per label and size.
    const QString key = (child ? u'c' : u'n') + label;
    if (const auto found = m_nodeTexts.constFind(key); found != m_nodeTexts.cend())
        return *found;
    const QFontMetricsF metrics(nodeFont(child ? 8 : 10));
    const QString elided = elidedNodeLabel(label, child);
    const double padX = child ? 6 : 8;
    const double padY = child ? 3 : 4;
    // The elided text is at most 114 points plus 16 of padding, or 78 plus 12 for a child, so
    // short labels get a narrower capsule and long ones stop at the limit.
    const double width = std::min(child ? 90.0 : 130.0, metrics.horizontalAdvance(elided) + 2 * padX);
    return *m_nodeTexts.insert(key, NodeText{elided, QSizeF(width, metrics.height() + 2 * padY)});
}

std::optional<QString> PoolConnectionGraphView::nodeAt(QPointF point) const
{
    const PoolGraphScene current = scene();
    std::optional<QString> hit;
    // Goes on after a hit, so the last match wins. Capsules are painted in this same order, which
    // makes it the topmost one under the pointer.
    for (const PoolGraphNode &node : m_graph.nodes)
        if (const std::optional<QRectF> capsule = nodeCapsule(current, node); capsule && capsule->contains(point))
            hit = node.id;
    return hit;
}

void PoolConnectionGraphView::dragNode(const QString &id, QPointF translation)
{
    // The starting point is taken once per drag, before the first entry in m_dragged, since
    // scene() would return the moved position afterwards.
    if (!m_dragStart.contains(id)) {
        const PoolGraphScene current = scene();
        m_dragStart.insert(id, current.positions.value(id));
    }
    const QPointF start = m_dragStart.value(id);
    // The translation counts from the press, so it is added to the start and not to the last
    // position. Each coordinate stays at 40 or more: a start of (100, 60) moved by (-80, 10) gives
    // (40, 70).
    m_dragged.insert(
        id, QPointF(std::max(start.x() + translation.x(), 40.0), std::max(start.y() + translation.y(), 40.0)));
    refresh();
}

void PoolConnectionGraphView::endDrag(const QString &id)
{
    // Only the starting point goes; the entry in m_dragged stays and holds the node where it was
    // dropped. The next drag then takes that place as its start.
    m_dragStart.remove(id);
}
