/*
 * Turns scroll metrics into the top and height of a knob, remembers the last result and paints it
 * as a rounded bar near the right edge.
 */
#include "Logs/LogScrollKnob.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

std::optional<LogScrollKnob::Geometry> LogScrollKnob::geometry(double offset, double content, double viewport)
{
    // The negated comparisons also turn away NaN, and they leave a divisor above 1 for the
    // position below.
    if (!(viewport > 0) || !(content - viewport > 1))
        return std::nullopt;
    // A viewport of 200 over content of 1000 gives a height of 40 and a track of 160; offset 400
    // is then halfway, so the top is 80.
    const double height = std::max(viewport * viewport / content, minimumHeight);
    const double track = std::max(viewport - height, 0.0);
    double position = offset / (content - viewport);
    if (!(position > 0))
        position = 0;
    else if (position > 1)
        position = 1;
    return Geometry{track * position, height};
}

LogScrollKnob::LogScrollKnob(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void LogScrollKnob::setMetrics(double offset, double content, double viewport)
{
    const std::optional<Geometry> next = geometry(offset, content, viewport);
    if (next == m_shown)
        return;
    m_shown = next;
    update();
}

void LogScrollKnob::paintEvent(QPaintEvent *)
{
    if (!m_shown)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The constant `width` hides the widget's own method, hence the qualified call.
    const QRectF knob(this->QWidget::width() - rightInset - width, m_shown->top, width, m_shown->height);
    QColor fill = QColor::fromRgbF(0.86f, 0.86f, 0.86f);
    fill.setAlphaF(float(opacity));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(knob, width / 2, width / 2);
}
