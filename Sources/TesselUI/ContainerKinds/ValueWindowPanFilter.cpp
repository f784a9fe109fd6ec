/*
 * Turns mouse events into value offsets for a pan callback. eventFilter() recognises the press,
 * the drag and the release, and hands drags to dragChanged() and dragEnded(), which track whether
 * a pan is open and report its end once. m_last holds a value only while a pan is open.
 */
#include "ContainerKinds/ValueWindowPanFilter.h"

#include "Input/ContainerModifiers.h"
#include "Input/MousePress.h"

#include <QtGui/QMouseEvent>

#include <cmath>

ValueWindowPanFilter::ValueWindowPanFilter(QObject *parent)
    : QObject(parent)
{ }

void ValueWindowPanFilter::setInputs(const ContainerGeometry &geometry, std::function<void(double, std::int64_t)> onPan,
    std::function<void()> onPanEnded)
{
    m_geometry = geometry;
    m_onPan = std::move(onPan);
    m_onPanEnded = std::move(onPanEnded);
}

double ValueWindowPanFilter::offset(const ContainerGeometry &geometry, double dy)
{
    return -geometry.valueDelta(dy);
}

void ValueWindowPanFilter::dragChanged(QPointF start, QPointF location, bool optionHeld)
{
    // A different start means another drag: a pan still open from the previous one is closed
    // first.
    if (!m_start || *m_start != start) {
        if (m_last && m_onPanEnded)
            m_onPanEnded();
        m_start = start;
        m_last.reset();
    }
    // Travel counts from the press, so if Alt goes down midway the first offset includes the
    // distance already covered.
    if (optionHeld) {
        if (m_onPan)
            m_onPan(offset(m_geometry, location.y() - start.y()), m_press);
        m_last = location;
    } else if (m_last) {
        // Cleared before the callback, so isPanning() is already false inside it.
        m_last.reset();
        if (m_onPanEnded)
            m_onPanEnded();
    }
}

void ValueWindowPanFilter::dragEnded()
{
    const bool wasPanning = m_last.has_value();
    m_last.reset();
    m_start.reset();
    if (wasPanning && m_onPanEnded)
        m_onPanEnded();
}

bool ValueWindowPanFilter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!LogicalModifiers::startsGesture(mouse->button(), mouse->buttons()))
            break;
        // The application's press counter when it runs, else this filter's own.
        m_press = MousePress::current() > 0 ? MousePress::current() : m_press + 1;
        m_pressAt = mouse->position();
        m_button = mouse->button();
        m_dragging = false;
        event->accept();
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_pressAt || !mouse->buttons().testFlag(m_button))
            break;
        const QPointF travel = mouse->position() - *m_pressAt;
        // Tiny moves are consumed without starting a drag; once dragging, the pointer may come
        // back within 1 point of the press and still report.
        if (!m_dragging && std::hypot(travel.x(), travel.y()) < 1)
            return true;
        m_dragging = true;
        dragChanged(*m_pressAt, mouse->position(), ContainerModifiers::of(*mouse).option);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!m_pressAt || static_cast<QMouseEvent *>(event)->button() != m_button)
            break;
        m_pressAt.reset();
        // A press that did not become a drag ends without touching the pan state.
        if (m_dragging)
            dragEnded();
        m_dragging = false;
        return true;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
