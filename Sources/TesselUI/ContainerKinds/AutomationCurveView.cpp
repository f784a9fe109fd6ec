/*
 * Draws an automation curve or takes the mouse gestures on its segments, depending on the role.
 * New inputs are put in time order into `m_sorted`, whose indices name the segments: segment i
 * runs from point i to point i + 1. Painting turns the visible segments into cached samples, then
 * into outlines drawn through strip images. In the gesture role the same segments become hit
 * rectangles and a widget mask; a press on one starts a drag that bends the segment or pans, and
 * is reported through the callbacks until the release ends it.
 */
#include "ContainerKinds/AutomationCurveView.h"

#include "Container/PaintOpacity.h"
#include "Input/ContainerModifiers.h"
#include "Menus/NativeMenuPresenter.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>
#include <QtWidgets/QMenu>

AutomationCurveView::AutomationCurveView(Role role, QWidget *parent)
    : QWidget(parent)
    , m_role(role)
{
    // Both roles start out transparent to the mouse. The curve stays so, while `rebuildHitAreas()`
    // switches the gestures on once there is a segment to hit.
    if (role == Role::curve) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("automationCurve"));
    } else {
        setObjectName(QStringLiteral("automationGestures"));
        // No segment yet: every click belongs to the point cards' canvas beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

void AutomationCurveView::setInputs(const AutomationCurveInputs &inputs, const AutomationCurveCallbacks &callbacks)
{
    // Long curves make the point lists the cost of a step: one walk compares them and checks the
    // order. The gestures draw nothing, so a list not shared with the last one just rebuilds
    // their hit rectangles.
    const ContainerEvents &now = inputs.events;
    const ContainerEvents &before = m_inputs.events;
    // The same buffer and length mean the same points, since `m_inputs` holds a share of the list
    // and a writer would detach first. The walk below is then skipped, and `m_sorted` is still
    // right.
    const bool shared = m_hasInputs && now.size() == before.size() && now.constData() == before.constData();
    bool sameEvents = m_hasInputs && now.size() == before.size() && (shared || m_role == Role::curve);
    bool sorted = true;
    for (qsizetype i = 0; i < now.size() && !shared; ++i) {
        // Equal starts count as sorted. Starts of 0, 2, 1 fail at the third point, and the list is
        // then sorted into a copy instead of being shared.
        if (i > 0 && now.at(i).start < now.at(i - 1).start)
            sorted = false;
        if (sameEvents)
            sameEvents = now.at(i) == before.at(i);
    }
    const bool same = sameEvents && m_inputs.geometry == inputs.geometry && m_inputs.valueKey == inputs.valueKey
        && m_inputs.pointColour == inputs.pointColour && m_inputs.segmentColour == inputs.segmentColour;
    // Must be read before `m_inputs` is replaced below. The automation takes no part in `same`, as
    // its identity only decides whether to warm the cache.
    const bool newAutomation = !m_hasInputs || m_inputs.automation != inputs.automation;
    m_callbacks = callbacks;
    m_inputs = inputs;
    m_hasInputs = true;
    if (!same) {
        if (!shared)
            m_sorted = sorted ? m_inputs.events : automationSortedPoints(m_inputs.events);
        // n points make n - 1 segments. The lower bound of 0 keeps an empty list from turning -1
        // into a huge unsigned count.
        m_cache.setCapacity(SegmentSampleCache::capacityFor(std::size_t(std::max<qsizetype>(m_sorted.size() - 1, 0))));
        if (m_role == Role::gestures)
            rebuildHitAreas();
        update();
    }
    // A hidden view waits for `showEvent()`. The new callbacks are in place by now, so progress
    // goes to them.
    if (newAutomation && isVisible())
        warmSampleCache();
}

// Holds what the samples are made from, apart from the easing function. Zoom enters only through
// the sample count, so zoom levels that give the same count share an entry. Shape and exponent
// come from `p` alone: a segment is shaped by the point it starts from.
SegmentSampleCache::Key AutomationCurveView::keyFor(const ContainerEvent &p, const ContainerEvent &q) const
{
    const int count = automationSampleCount(m_inputs.geometry.effectivePixelsPerSecond(), q.start - p.start);
    return {m_inputs.valueKey, p.start, p.value, p.autoShape, p.autoExp, q.start, q.value, p.autoTurns, count};
}

SegmentSampleCache::Samples AutomationCurveView::samples(const ContainerEvent &p, const ContainerEvent &q)
{
    const double span = q.start - p.start;
    // Written as a negation so that a span that is not a number is refused along with zero and
    // negative ones. Callers must expect an empty result for two points at the same time.
    if (!(span > 0))
        return {};
    SegmentSampleCache::Key key = keyFor(p, q);
    // Read out before the key is moved into the cache call, as the lambda still needs it.
    const int count = key.sampleCount;
    return m_cache.samples(std::move(key), [&](SegmentSampleCache::Sample *out) {
        // The terms in locals: the samples written could alias the points for all the compiler knows.
        const double start = p.start;
        const double value = p.value;
        const double rise = q.value - p.value;
        const double exponent = p.autoExp.value_or(1.0);
        const std::optional<QString> &shape = p.autoShape;
        if (const auto &easing = m_callbacks.easing) {
            for (int i = 0; i <= count; ++i) {
                const double u = double(i) / count;
                out[i] = {start + span * u, value + rise * easing(u, shape, exponent)};
            }
        } else {
            // Writes count + 1 samples, both ends included. From 10 at 2 s to 30 at 4 s with a
            // count of 4, i = 1 gives u = 0.25 and the sample (2.5, 15). With an easing function
            // only the value differs; the times stay evenly spaced.
            for (int i = 0; i <= count; ++i) {
                const double u = double(i) / count;
                out[i] = {start + span * u, value + rise * u};
            }
        }
    });
}

void AutomationCurveView::warmSampleCache()
{
    if (m_role != Role::curve || !m_inputs.automation || m_sorted.size() < 2)
        return;
    const qsizetype n = m_sorted.size();
    // The first pass only looks, and stops at the first gap, so a curve already sampled at this
    // zoom reports no progress at all.
    bool missing = false;
    for (qsizetype i = 0; i + 1 < n && !missing; ++i)
        missing = !m_cache.contains(keyFor(m_sorted.at(i), m_sorted.at(i + 1)));
    if (!missing)
        return;
    // Counts all segments, also those already cached: five points report 0 of 4 up to 4 of 4.
    const int total = int(n - 1);
    m_cache.reserve(std::size_t(total));
    if (m_callbacks.onWarmUpProgress)
        m_callbacks.onWarmUpProgress(0, total);
    for (int k = 1; k <= total; ++k) {
        samples(m_sorted.at(k - 1), m_sorted.at(k));
        if (m_callbacks.onWarmUpProgress)
            m_callbacks.onWarmUpProgress(k, total);
    }
    if (m_callbacks.onWarmUpFinish)
        m_callbacks.onWarmUpFinish();
}

void AutomationCurveView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Catches up on inputs that arrived while the view was hidden, when `setInputs()` skips the
    // warm-up.
    warmSampleCache();
}

// Rebuilds the rectangles and the mask from the same visible range. It depends on `m_sorted` and
// the geometry, so it has to run after both are updated.
void AutomationCurveView::rebuildHitAreas()
{
    m_hitAreas.clear();
    const ContainerGeometry &g = m_inputs.geometry;
    const ContainerGeometry::SecondsRange visible = g.visibleSeconds();
    const auto [first, end] = automationVisibleSegments(m_sorted, visible.lower, visible.upper);
    QRegion region;
    for (qsizetype i = first; i < end; ++i) {
        const ContainerEvent &p = m_sorted.at(i);
        const ContainerEvent &q = m_sorted.at(i + 1);
        if (const std::optional<QRectF> rect
            = automationSegmentHitRect(g.x(p.start), g.y(p.value), g.x(q.start), g.y(q.value))) {
            // The exact rectangle serves `segmentAt()`; the mask takes whole pixels, rounded
            // outwards. A click on the rim can therefore reach the view and still hit no segment,
            // which is why the handlers check for one.
            m_hitAreas << HitArea{i, *rect};
            region += rect->toAlignedRect();
        }
    }
    // An empty mask is no mask at all: the view would take every click of a lane with fewer than two
    // points and hand it to the lane, not to the canvas beneath, so the first point could not be made.
    setAttribute(Qt::WA_TransparentForMouseEvents, region.isEmpty());
    if (region.isEmpty())
        clearMask();
    else
        setMask(region);
}

std::optional<qsizetype> AutomationCurveView::segmentAt(QPointF at) const
{
    // Where rectangles overlap, the earlier segment wins, as the areas are stored in time order.
    for (const HitArea &area : m_hitAreas)
        if (area.rect.contains(at))
            return area.segment;
    return std::nullopt;
}

void AutomationCurveView::paintEvent(QPaintEvent *)
{
    if (m_role != Role::curve || !m_inputs.automation || m_sorted.isEmpty())
        return;
    const ContainerGeometry &g = m_inputs.geometry;
    QPainter painter(this);
    // Opacity applies to this painter only. The strip images are painted at full strength, so a
    // dimmed layer can reuse them unchanged.
    painter.setOpacity(PaintOpacity::of(*this));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_inputs.segmentColour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const ContainerGeometry::SecondsRange visible = g.visibleSeconds();
    const auto [first, end] = automationVisibleSegments(m_sorted, visible.lower, visible.upper);
    // One outline for many steep segments overflows the rasteriser's cell pool, and it sweeps the
    // outline again for every band it splits off. Each strip of columns instead fills the union of
    // the segments reaching into it, cut to the strip: every pixel is covered by the same shapes as
    // one path would give, and each outline stays small. A strip whose outline is unchanged (all
    // but one or two during a bend) is drawn from its image.
    struct Piece
    {
        QPolygonF points;
        double left = 0;
        double right = 0;
    };
    std::vector<Piece> pieces;
    pieces.reserve(std::size_t(std::max<qsizetype>(end - first, 0)));
    for (qsizetype i = first; i < end; ++i) {
        const SegmentSampleCache::Samples s = samples(m_sorted.at(i), m_sorted.at(i + 1));
        // Two points at the same time have no samples, and the outline below needs a first point.
        if (s.empty())
            continue;
        Piece piece;
        piece.points.reserve(qsizetype(s.size()));
        for (const SegmentSampleCache::Sample &sample : s)
            piece.points << QPointF(g.x(sample.first), g.y(sample.second));
        const QRectF bounds = piece.points.boundingRect();
        piece.left = bounds.left();
        piece.right = bounds.right();
        pieces.push_back(std::move(piece));
    }
    constexpr double reach = 2; // the pen's half width and a pixel of antialiasing, rounded up
    // Rounds up so that the last, partly visible strip is included: a width of 300 gives (300 +
    // 127) / 128 = 3.
    const int strips = (width() + curveStripWidth - 1) / curveStripWidth;
    m_strips.resize(std::size_t(std::max(strips, 0)));
    std::size_t from = 0;
    for (int k = 0; k < strips; ++k) {
        const int x0 = k * curveStripWidth;
        const int x1 = x0 + curveStripWidth;
        // Pieces run left to right and so do the strips, so one that ends before this strip is not
        // needed by any later one. `from` never has to go back.
        while (from < pieces.size() && pieces[from].right + reach < x0)
            ++from;
        QPainterPath path;
        for (std::size_t n = from; n < pieces.size() && pieces[n].left - reach < x1; ++n)
            if (pieces[n].right + reach >= x0) {
                // Each piece starts its own subpath. One reaching into two strips is added whole
                // to both, and the image edges cut it. With `reach`, a piece ending at 127 still
                // counts for the strip from 128, because its stroke spills over.
                path.moveTo(pieces[n].points.first());
                for (qsizetype j = 1; j < pieces[n].points.size(); ++j)
                    path.lineTo(pieces[n].points[j]);
            }
        CurveStrip &strip = m_strips[std::size_t(k)];
        if (path.isEmpty()) {
            // Forgetting the outline marks the image as outdated: when a curve returns to this
            // strip, the comparison below fails and it is painted afresh.
            strip.path = QPainterPath();
            continue;
        }
        const QSize size(curveStripWidth, height());
        // The outline is in widget coordinates, so moving the points by scrolling or zooming also
        // makes the strip outdated. The pen's other properties are constant and need no check.
        if (strip.image.size() != size || strip.colour != m_inputs.segmentColour || !(strip.path == path)) {
            if (strip.image.size() != size)
                strip.image = QImage(size, QImage::Format_ARGB32_Premultiplied);
            // Needed for a new image, whose pixels are undefined, and for a reused one, which
            // still shows the old outline.
            strip.image.fill(Qt::transparent);
            QPainter into(&strip.image);
            into.setRenderHint(QPainter::Antialiasing);
            into.setPen(painter.pen());
            // Shifts widget coordinates to the strip's own, where its left edge is 0.
            into.translate(-x0, 0);
            into.drawPath(path);
            strip.path = path;
            strip.colour = m_inputs.segmentColour;
        }
        painter.drawImage(x0, 0, strip.image);
    }
    // The last value holds to the right edge. With a single point there are no segments, and this
    // line is the whole drawing.
    const ContainerEvent &last = m_sorted.constLast();
    const double xL = g.x(last.start);
    if (width() > xL) {
        const double y = g.y(last.value);
        painter.drawLine(QPointF(xL, y), QPointF(width(), y));
    }
}

MenuEntries AutomationCurveView::segmentMenu(qsizetype segment) const
{
    MenuEntries entries;
    if (segment < 0 || segment >= m_sorted.size())
        return entries;
    const QString id = m_sorted.at(segment).id;
    // The entries keep copies of the callback and the point's id, not the view or the index, so a
    // choice still reaches the right point if the inputs change while the menu is open.
    const auto set = m_callbacks.onSetProgression;
    for (const AutomationPreset &preset : automationPalette())
        entries << MenuEntry::item(preset.title, [set, id, preset] {
            if (set)
                set(id, preset.shape, preset.exponent);
        });
    return entries;
}

void AutomationCurveView::segmentDragChanged(
    qsizetype segment, QPointF start, QPointF location, Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    if (segment < 0 || segment + 1 >= m_sorted.size())
        return;
    const ContainerModifiers keys = ContainerModifiers::current(modifiers, buttons);
    // The start position identifies the gesture. A different one means a new drag, so a pan left
    // open by the last one is closed first.
    if (!m_panStart || *m_panStart != start) {
        if (m_panLast && m_callbacks.onPanEnded)
            m_callbacks.onPanEnded();
        m_panStart = start;
        m_panLast.reset();
    }
    const ContainerGeometry &g = m_inputs.geometry;
    const double ty = location.y() - start.y();
    if (keys.option && !keys.command) {
        // Reports the whole offset since the drag began, not the step since the last move.
        // Receivers must apply it to the value window as it was at the start.
        if (m_callbacks.onPan)
            m_callbacks.onPan(-g.valueDelta(ty));
        // Its presence marks a pan in progress; the position itself is not read.
        m_panLast = location;
        return;
    }
    // Reached when Alt is let go or Ctrl joins it in mid-drag: the pan ends here, and with Ctrl
    // held the same drag goes on to bend.
    if (m_panLast) {
        m_panLast.reset();
        if (m_callbacks.onPanEnded)
            m_callbacks.onPanEnded();
    }
    if (!keys.command)
        return;
    const ContainerEvent &p = m_sorted.at(segment);
    const ContainerEvent &q = m_sorted.at(segment + 1);
    // Held for the whole drag because `ty` is measured from its start. Reported exponents may come
    // back through `setInputs()`, and starting from those would add the same travel again on every
    // move.
    if (!m_dragStartExponent)
        m_dragStartExponent = p.autoExp.value_or(1.0);
    const QString shape = p.autoShape.value_or(QStringLiteral("power"));
    // The direction of the value axis and whether the segment rises both go into the bend; a level
    // segment counts as rising.
    const double exponent
        = automationBentExponent(*m_dragStartExponent, ty, g.flipsValueAxis, shape, q.value - p.value >= 0);
    const auto &report = m_callbacks.onDragProgression ? m_callbacks.onDragProgression : m_callbacks.onSetProgression;
    if (report)
        report(p.id, shape, exponent);
}

// Does nothing if no bend or pan is under way. A drag that did both reports both ends, the bend
// first. Each state is cleared before its callback, so a nested call does not report it twice.
void AutomationCurveView::segmentDragEnded()
{
    if (m_dragStartExponent) {
        m_dragStartExponent.reset();
        if (m_callbacks.onProgressionDragEnded)
            m_callbacks.onProgressionDragEnded();
    }
    if (m_panLast) {
        m_panLast.reset();
        if (m_callbacks.onPanEnded)
            m_callbacks.onPanEnded();
    }
    m_panStart.reset();
}

void AutomationCurveView::mousePressEvent(QMouseEvent *event)
{
    const std::optional<qsizetype> segment = segmentAt(event->position());
    if (m_role != Role::gestures || !LogicalModifiers::startsGesture(event->button(), event->buttons()) || !segment) {
        // An ignored event goes on to the parent widget.
        event->ignore();
        return;
    }
    // The segment is fixed at the press, so the drag stays with it when the pointer leaves its
    // rectangle. Global positions keep the travel right even if the view itself moves under the
    // pointer.
    m_pressSegment = segment;
    m_pressGlobal = event->globalPosition();
    m_pressButton = event->button();
    m_dragging = false;
    event->accept();
}

void AutomationCurveView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressSegment || !m_pressGlobal) {
        event->ignore();
        return;
    }
    const QPointF travel = event->globalPosition() - *m_pressGlobal;
    // Under 2 pixels it is still a click: a travel of (1, 1) is about 1.4 and is held back. Once
    // dragging, the limit no longer applies, so the pointer can return to its start.
    if (!m_dragging && std::hypot(travel.x(), travel.y()) < 2)
        return;
    m_dragging = true;
    segmentDragChanged(*m_pressSegment, *m_pressGlobal, event->globalPosition(), event->modifiers(), m_pressButton);
}

void AutomationCurveView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressSegment || event->button() != m_pressButton) {
        event->ignore();
        return;
    }
    // A click without travel never reached `segmentDragChanged()`, so there is nothing to end.
    if (m_dragging)
        segmentDragEnded();
    m_pressSegment.reset();
    m_pressGlobal.reset();
    m_dragging = false;
}

void AutomationCurveView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_role != Role::gestures || !segmentAt(event->position())) {
        event->ignore();
        return;
    }
    const ContainerGeometry &g = m_inputs.geometry;
    // Time and value both come from the pointer, so the point is asked for where the click was,
    // not on the curve. No press is recorded here, and the release that follows is ignored.
    if (m_callbacks.onCreate)
        m_callbacks.onCreate(g.time(event->position().x()), g.value(event->position().y()));
}

void AutomationCurveView::contextMenuEvent(QContextMenuEvent *event)
{
    const std::optional<qsizetype> segment = segmentAt(event->pos());
    // A menu asked for by keyboard is passed on, as it does not point at a segment.
    if (m_role != Role::gestures || event->reason() != QContextMenuEvent::Mouse || !segment) {
        event->ignore();
        return;
    }
    QMenu *menu = NativeMenuPresenter::makeMenu(segmentMenu(*segment), this);
    // `popup()` returns while the menu is still open, so the menu has to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}
