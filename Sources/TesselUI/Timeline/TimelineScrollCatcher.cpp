/*
 * Turns wheel and zoom gesture events anywhere over one widget into calls of three handlers. Two
 * event filters share `eventFilter`: the one on the widget stays for good and lets `follow` track
 * showing, hiding and reparenting, while the one on the application exists only between
 * `setMonitoring(true)` and `setMonitoring(false)`. A wheel or gesture event then passes `inside`,
 * which also yields the pointer in widget coordinates, and a claim test. A claimed event is
 * accepted and stopped; an unclaimed one travels on untouched.
 */
#include "Timeline/TimelineScrollCatcher.h"

#include "Values/TimelineScrollGesture.h"

#include <QtCore/QThread>
#include <QtGui/QNativeGestureEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>

TimelineScrollCatcher::TimelineScrollCatcher(QWidget *widget)
    : QObject(widget)
    , m_widget(widget)
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    widget->installEventFilter(this);
    // The widget may already be visible, in which case no Show event would arrive to start
    // monitoring.
    follow();
}

TimelineScrollCatcher::~TimelineScrollCatcher()
{
    // Qt drops the filter of a destroyed object by itself, but the shared count would stay one too
    // high.
    setMonitoring(false);
}

// An empty horizontal or magnify handler does not release its gesture: a claimed event is still
// swallowed.
void TimelineScrollCatcher::setHandlers(
    ScrollHandler onHorizontalScroll, ScrollHandler onVerticalScroll, MagnifyHandler onMagnify)
{
    m_onHorizontalScroll = std::move(onHorizontalScroll);
    m_onVerticalScroll = std::move(onVerticalScroll);
    m_onMagnify = std::move(onMagnify);
}

void TimelineScrollCatcher::setMonitoring(bool on)
{
    // Repeated calls change nothing, so each catcher adds at most one to the count.
    if (on == m_monitoring)
        return;
    m_monitoring = on;
    if (on) {
        qApp->installEventFilter(this);
        ++s_monitoring;
    } else {
        qApp->removeEventFilter(this);
        --s_monitoring;
    }
}

// One filter while the widget sits in a shown window; a new window replaces the old one's filter.
void TimelineScrollCatcher::follow()
{
    QWidget *window = m_widget ? m_widget->window() : nullptr;
    const bool inWindow = window && m_widget->isVisible();
    if (window != m_window)
        setMonitoring(false);
    m_window = window;
    setMonitoring(inWindow);
}

// The receiver may be any descendant: for a child at (30, 0), its position (10, 5) becomes (40,
// 5). Popups and dialogs are windows of their own and fail the window test. `local` is meaningful
// only when this returns true.
bool TimelineScrollCatcher::inside(QObject *receiver, QPointF position, QPointF *local) const
{
    auto *widget = qobject_cast<QWidget *>(receiver);
    if (!widget || !m_widget || !m_window || widget->window() != m_window)
        return false;
    *local = m_widget->mapFrom(m_window, widget->mapTo(m_window, position));
    return QRectF(QPointF(0, 0), QSizeF(m_widget->size())).contains(*local);
}

bool TimelineScrollCatcher::handleWheel(QObject *receiver, QEvent *event)
{
    auto *wheel = static_cast<QWheelEvent *>(event);
    QPointF local;
    if (!inside(receiver, wheel->position(), &local))
        return false;
    // Ctrl with the wheel is the mouse's pinch (with Shift, the pinch with Alt): X11 has no pinch of a wheel.
    if (wheel->modifiers().testFlag(Qt::ControlModifier)) {
        const double magnification = TimelineScrollGesture::wheelMagnification(wheel->pixelDelta(), wheel->angleDelta());
        // Too small a pinch ends here and is never tried as a scroll.
        if (!TimelineScrollGesture::claimsMagnify(magnification))
            return false;
        wheel->accept();
        if (m_onMagnify)
            m_onMagnify(magnification, local.x(), local.y(), wheel->modifiers().testFlag(Qt::ShiftModifier));
        return true;
    }
    const QPointF d = TimelineScrollGesture::deltas(
        wheel->pixelDelta(), wheel->angleDelta(), wheel->modifiers().testFlag(Qt::ShiftModifier));
    const TimelineScrollDecision decision = TimelineScrollGesture::classify(d.x(), d.y(), bool(m_onVerticalScroll));
    // A claimed event is accepted too: the application would otherwise offer it to the parents.
    switch (decision.claim) {
    case TimelineScrollClaim::horizontal:
        wheel->accept();
        if (m_onHorizontalScroll)
            m_onHorizontalScroll(decision.delta);
        return true;
    case TimelineScrollClaim::vertical:
        wheel->accept();
        // Called unchecked: `classify` was told whether this handler exists, and calling an empty
        // one would throw.
        m_onVerticalScroll(decision.delta);
        return true;
    case TimelineScrollClaim::pass:
        return false;
    }
    return false;
}

bool TimelineScrollCatcher::handleGesture(QObject *receiver, QEvent *event)
{
    auto *gesture = static_cast<QNativeGestureEvent *>(event);
    if (gesture->gestureType() != Qt::ZoomNativeGesture)
        return false;
    QPointF local;
    if (!inside(receiver, gesture->position(), &local))
        return false;
    if (!TimelineScrollGesture::claimsMagnify(gesture->value()))
        return false;
    gesture->accept();
    if (m_onMagnify)
        m_onMagnify(gesture->value(), local.x(), local.y(), gesture->modifiers().testFlag(Qt::AltModifier));
    return true;
}

bool TimelineScrollCatcher::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Tested before `m_monitoring`, since a Show must get through while monitoring is off.
    // Returning false lets the widget handle the event itself.
    if (watched == m_widget && (type == QEvent::ParentChange || type == QEvent::Show || type == QEvent::Hide)) {
        follow();
        return false;
    }
    if (!m_monitoring)
        return false;
    switch (type) {
    case QEvent::Wheel:
        return handleWheel(watched, event);
    case QEvent::NativeGesture:
        return handleGesture(watched, event);
    default:
        return false;
    }
}
