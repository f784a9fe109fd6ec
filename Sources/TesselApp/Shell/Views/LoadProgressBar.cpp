/*
 * Paints a capsule track in a faint text colour and a highlight-coloured capsule over it for the
 * progress. Setting the fraction stores it as given, renews the screen reader's text and schedules
 * a repaint. The limit to 0…1 is applied at painting time, so the stored value and the spoken
 * percentage can lie outside it.
 */
#include "TesselApp/Shell/Views/LoadProgressBar.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

LoadProgressBar::LoadProgressBar(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Progress"));
    setFraction(0);
}

long LoadProgressBar::percent(double fraction)
{
    // lround has no defined result for NaN or infinity, so these count as 0. A fraction of 0.125
    // gives 13, and 1.5 gives 150.
    return std::isfinite(fraction) ? std::lround(fraction * 100) : 0;
}

void LoadProgressBar::setFraction(double fraction)
{
    m_fraction = fraction;
    setAccessibleDescription(QString::number(percent(fraction)) + QStringLiteral(" percent"));
    update();
}

void LoadProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track = rect();
    const double radius = track.height() / 2;
    QColor primary = palette().color(QPalette::WindowText);
    primary.setAlphaF(0.12f);
    painter.setBrush(primary);
    painter.drawRoundedRect(track, radius, radius);
    // clamp would let NaN through, hence the test before it. A track 200 wide at 0.25 gets a fill
    // 50 wide.
    const double held = std::isfinite(m_fraction) ? std::clamp(m_fraction, 0.0, 1.0) : 0.0;
    if (held <= 0)
        return;
    painter.setBrush(palette().color(QPalette::Highlight));
    painter.drawRoundedRect(QRectF(track.x(), track.y(), track.width() * held, track.height()), radius, radius);
}
