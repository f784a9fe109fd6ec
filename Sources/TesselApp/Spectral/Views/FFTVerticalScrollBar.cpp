/*
 * Draws a scroll bar and turns mouse input into offsets, while the owner keeps the position.
 * Offsets leave through the callback, and the thumb moves only when the owner hands new values to
 * setInputs. The thumb's place is computed from those values at each use, so painting and hit
 * testing agree.
 */
#include "TesselApp/Spectral/Views/FFTVerticalScrollBar.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <algorithm>

FFTVerticalScrollBar::FFTVerticalScrollBar(QWidget *parent)
    : QWidget(parent)
{
    setFixedWidth(14);
}

void FFTVerticalScrollBar::setInputs(double offset, double visible, double total, double thickness)
{
    if (m_offset == offset && m_visible == visible && m_total == total && m_thickness == thickness)
        return;
    m_offset = offset;
    m_visible = visible;
    m_total = total;
    m_thickness = thickness;
    // The widget stays at least 14 wide however thin the capsule is: a thickness of 9 is drawn
    // with 2.5 free on either side.
    setFixedWidth(static_cast<int>(std::max(thickness, 14.0)));
    update();
}

FFTVerticalScrollLayout FFTVerticalScrollBar::layout() const
{
    return FFTVerticalScrollLayout::make(height(), m_offset, m_visible, m_total);
}

QSize FFTVerticalScrollBar::sizeHint() const
{
    return {static_cast<int>(std::max(m_thickness, 14.0)), 100};
}

QRectF FFTVerticalScrollBar::thumbRect() const
{
    const auto l = layout();
    const double x = (width() - m_thickness) / 2;
    return {x, l.thumbTop(), m_thickness, l.thumbLength};
}

void FFTVerticalScrollBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor foreground = palette().color(QPalette::WindowText);
    const double radius = m_thickness / 2;
    QColor track = foreground;
    track.setAlphaF(0.1f);
    painter.setBrush(track);
    painter.drawRoundedRect(QRectF((width() - m_thickness) / 2, 0, m_thickness, std::max(height(), 1)), radius, radius);
    QColor thumb = foreground;
    thumb.setAlphaF(static_cast<float>(0.5 * layout().thumbOpacity()));
    painter.setBrush(thumb);
    painter.drawRoundedRect(thumbRect(), radius, radius);
}

void FFTVerticalScrollBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QRectF thumb = thumbRect();
    const double y = event->position().y();
    // Only the height is compared, so a press beside the thin capsule still grabs the thumb.
    if (y >= thumb.top() && y <= thumb.bottom()) {
        m_pressY = y;
        return;
    }
    if (auto paged = layout().clicked(y, m_offset, m_visible); paged && *m_onChange)
        (*m_onChange)(*paged);
}

void FFTVerticalScrollBar::mouseMoveEvent(QMouseEvent *event)
{
    // Only a press on the thumb sets m_pressY, so moving after a click on the track does nothing.
    if (!m_pressY)
        return;
    const auto l = layout();
    // The offset is held from the first move because the distance below is measured from the
    // press. Taking m_offset afresh after setInputs would count the earlier movement twice.
    if (!m_dragStart)
        m_dragStart = m_offset;
    const auto next = l.dragged(*m_dragStart, event->position().y() - *m_pressY);
    if (!next)
        return;
    // The lambda shares the callback holder instead of capturing the widget, and calls whichever
    // function the holder contains at delivery.
    m_coalescer->submit(*next, [onChange = m_onChange](double offset) {
        if (*onChange)
            (*onChange)(offset);
    });
}

void FFTVerticalScrollBar::mouseReleaseEvent(QMouseEvent *)
{
    m_dragStart.reset();
    m_pressY.reset();
}
