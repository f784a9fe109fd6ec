/*
 * Feeds the mouse events on a covered strip to one gesture object and paints the band that object
 * reports. A press stores its start point and button, moves are measured from that start, and the
 * release of the same button ends the gesture. The target and settings are asked for anew at the
 * events that need them, so the gesture works with the strip as it is then. A double click runs as
 * a second press and adds its own action after the release.
 */
#include "TesselApp/Timeline/Views/InactiveStripCatcher.h"

#include <Input/ContainerModifiers.h>

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

InactiveStripCatcher::InactiveStripCatcher(const QString &stripID, InactiveStripPaneState &state,
    InactiveStripActions actions, Sources sources, QWidget *parent)
    : QWidget(parent)
    , m_stripID(stripID)
    , m_gesture(state, std::move(actions))
    , m_sources(std::move(sources))
{
    setObjectName(QStringLiteral("inactiveStripCatcher"));
    setAttribute(Qt::WA_NoSystemBackground);
}

double InactiveStripCatcher::now() const
{
    // One clock for every strip: the band's second-click memory is the pane's.
    static const QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    // Milliseconds become seconds: 1500 elapsed gives 1.5. The conversion to double comes before
    // the division, so the fraction is kept.
    return double(clock.elapsed()) / 1000;
}

void InactiveStripCatcher::begin(QMouseEvent *event)
{
    m_start = event->position();
    m_button = event->button();
    // An unset source is allowed: settings then fall back to their defaults, and the target to
    // none.
    const InactiveStripSettings settings = m_sources.settings ? m_sources.settings() : InactiveStripSettings{};
    m_gesture.press(m_sources.target ? m_sources.target() : std::nullopt, event->position(),
        ContainerModifiers::of(*event), settings);
    if (m_sources.changed)
        m_sources.changed();
    update();
}

void InactiveStripCatcher::mousePressEvent(QMouseEvent *event)
{
    if (!LogicalModifiers::startsGesture(event->button(), event->buttons())) {
        event->ignore();
        return;
    }
    event->accept();
    m_secondClick = false;
    begin(event);
}

void InactiveStripCatcher::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!LogicalModifiers::startsGesture(event->button(), event->buttons())) {
        event->ignore();
        return;
    }
    // The second press of a double click is also a press of the drag.
    event->accept();
    m_secondClick = true;
    begin(event);
}

void InactiveStripCatcher::mouseMoveEvent(QMouseEvent *event)
{
    // A move with no accepted press behind it has no start point to measure from, so it is
    // dropped.
    if (!m_start)
        return;
    m_gesture.change(m_sources.target ? m_sources.target() : std::nullopt, *m_start, event->position(),
        ContainerModifiers::of(*event));
    update();
}

void InactiveStripCatcher::mouseReleaseEvent(QMouseEvent *event)
{
    // With the left button holding the gesture, releasing the right one changes nothing and the
    // drag goes on.
    if (event->button() != m_button || !m_start)
        return;
    const InactiveStripSettings settings = m_sources.settings ? m_sources.settings() : InactiveStripSettings{};
    m_gesture.release(m_sources.target ? m_sources.target() : std::nullopt, event->position(), now(), settings);
    m_start.reset();
    if (m_secondClick) {
        m_secondClick = false;
        // The double tap follows the release, and the target is read again so that it reflects
        // whatever the release changed.
        m_gesture.doubleTap(m_sources.target ? m_sources.target() : std::nullopt, event->position());
    }
    update();
    if (m_sources.changed)
        m_sources.changed();
}

void InactiveStripCatcher::paintEvent(QPaintEvent *)
{
    const std::optional<QRectF> band = m_gesture.band(m_stripID);
    if (!band)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = m_sources.selectionColour ? m_sources.selectionColour() : palette().color(QPalette::Highlight);
    QColor fill = colour;
    fill.setAlphaF(0.12F);
    QColor stroke = colour;
    stroke.setAlphaF(0.7F);
    painter.fillRect(*band, fill);
    painter.setPen(QPen(stroke, 1));
    painter.drawRect(*band);
}
