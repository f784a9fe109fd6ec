/*
 * Draws a scroll bar over a span of seconds and turns mouse input into offsets for a callback. A
 * press beside the thumb pages at once, while a drag of the thumb goes through the coalescer,
 * which delivers only the newest offset of an event-loop turn. The mouse handlers leave the stored
 * offset alone; it changes when setInputs is called.
 */
#include "Timeline/TimeScrollBar.h"

#include "Controls/TesselKitColours.h"

#include <QtCore/QThread>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <cmath>

TimeScrollBar::TimeScrollBar(QWidget *parent)
    : QWidget(parent)
    , m_coalescer(FrameCoalescer<double>::make(&FrameCoalescer<double>::newest))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(std::ceil(TimeScrollBarLayout::rowHeight(m_thickness))));
}

void TimeScrollBar::setInputs(double offsetSeconds, double visibleSeconds, double totalSeconds, double thickness)
{
    if (offsetSeconds == m_offset && visibleSeconds == m_visible && totalSeconds == m_total && thickness == m_thickness)
        return;
    m_offset = offsetSeconds;
    m_visible = visibleSeconds;
    m_total = totalSeconds;
    if (thickness != m_thickness) {
        m_thickness = thickness;
        setFixedHeight(int(std::ceil(TimeScrollBarLayout::rowHeight(thickness))));
    }
    update();
}

TimeScrollBarLayout TimeScrollBar::layout() const
{
    // Worked out afresh from the current width and inputs, so painting and hit testing use the
    // same thumb.
    return TimeScrollBarLayout::make(width(), m_offset, m_visible, m_total);
}

QSize TimeScrollBar::sizeHint() const
{
    return {200, int(std::ceil(TimeScrollBarLayout::rowHeight(m_thickness)))};
}

void TimeScrollBar::paintEvent(QPaintEvent *)
{
    const TimeScrollBarLayout bar = layout();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Centres the bar in its row: a height of 14 and a thickness of 6 put the top at 4.
    const double top = (height() - m_thickness) / 2;
    const double radius = m_thickness / 2;
    const QColor primary = TesselKitColours::primary(palette());
    painter.setBrush(TesselKitColours::faded(primary, 0.18));
    painter.drawRoundedRect(QRectF(0, top, bar.trackWidth, m_thickness), radius, radius);
    painter.setBrush(TesselKitColours::faded(TesselKitColours::secondary(palette()), bar.thumbOpacity()));
    painter.drawRoundedRect(QRectF(bar.thumbLeft(), top, bar.thumbWidth, m_thickness), radius, radius);
}

void TimeScrollBar::mousePressEvent(QMouseEvent *event)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const TimeScrollBarLayout bar = layout();
    const double x = event->position().x();
    m_pressX = x;
    // Both edges count as thumb. A press elsewhere leaves this false, so moving on from it never
    // starts a drag.
    m_pressedOnThumb = x >= bar.thumbLeft() && x <= bar.thumbLeft() + bar.thumbWidth;
    if (m_pressedOnThumb)
        return;
    if (const std::optional<double> paged = bar.pagedOffset(x, m_offset, m_visible); paged && *m_onOffsetChanged)
        (*m_onOffsetChanged)(*paged);
}

void TimeScrollBar::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressX || !m_pressedOnThumb)
        return;
    const TimeScrollBarLayout bar = layout();
    // A drag cannot begin when there is nothing to scroll or the thumb has no room to travel.
    if (!m_dragStart && (bar.scrollRange <= 0 || bar.travel <= 0))
        return;
    // Fixed at the first move because setInputs may change the offset during the drag, while the
    // distance is measured from the press. From 10 s, distances worth 5 s and then 8 s give 15 and
    // 18; adding to the live offset would give 15 and then 23.
    if (!m_dragStart)
        m_dragStart = m_offset;
    const std::optional<double> offset = bar.draggedOffset(*m_dragStart, event->position().x() - *m_pressX);
    if (!offset)
        return;
    // The callback is tested at delivery, since the flush runs on a later turn than this move.
    m_coalescer->submit(*offset, [callback = m_onOffsetChanged](double merged) {
        if (*callback)
            (*callback)(merged);
    });
}

void TimeScrollBar::mouseReleaseEvent(QMouseEvent *)
{
    // Forgetting the start makes the next drag begin from the offset of its own time. An offset
    // already submitted is still delivered.
    m_dragStart.reset();
    m_pressX.reset();
    m_pressedOnThumb = false;
}
