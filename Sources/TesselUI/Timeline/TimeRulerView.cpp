/*
 * Draws the ticks, labels and baseline of a time axis. The widget only stores its inputs and asks
 * for a repaint when they change; the drawing is a static function that works from its arguments,
 * so it can also run on a painter without a widget.
 */
#include "Timeline/TimeRulerView.h"

#include "Controls/TesselKitColours.h"
#include "Text/TesselFont.h"
#include "Values/TimeRuler.h"

#include <QtCore/QHash>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <cmath>

TimeRulerView::TimeRulerView(QWidget *parent)
    : QWidget(parent)
{
    // Without a tint most of the area is left unpainted, so what lies behind must be drawn first.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFixedHeight(int(std::ceil(m_height)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TimeRulerView::setInputs(const ContainerGeometry &geometry, double height, std::optional<QColor> tint)
{
    if (geometry == m_geometry && height == m_height && tint == m_tint)
        return;
    m_geometry = geometry;
    m_tint = tint;
    // The widget takes whole points while drawing keeps the exact value: 22.5 gives a 23-point
    // widget painted for 22.5. A negative height is framed as 0.
    if (height != m_height) {
        m_height = height;
        setFixedHeight(int(std::ceil(std::max(height, 0.0))));
    }
    update();
}

QFont TimeRulerView::labelFont()
{
    // Labels slide while scrolling: digits of one width keep them from jittering.
    QFont font;
    font.setPixelSize(9);
    return withTabularDigits(font);
}

QSize TimeRulerView::sizeHint() const
{
    return {int(std::ceil(m_geometry.size.width())), int(std::ceil(m_height))};
}

void TimeRulerView::paint(QPainter &painter, const ContainerGeometry &geometry, double width, double height,
    const std::optional<QColor> &tint, const QColor &secondary)
{
    QColor ink = secondary;
    if (tint) {
        painter.fillRect(QRectF(0, 0, width, height), TesselKitColours::faded(*tint, 0.12));
        ink = *tint;
    }
    // Ticks are laid out for the width being painted, which can differ from the one in the
    // geometry.
    ContainerGeometry drawn = geometry;
    drawn.size.setWidth(width);
    static const QFont font = labelFont();
    // Being static, the metrics can be used by the lambda below without a capture, and layout and
    // drawing measure with the same font.
    static const QFontMetricsF metrics(font);
    const QList<RulerTick> ticks
        = rulerTicks(drawn, height, [](const QString &text) { return metrics.horizontalAdvance(text); });
    painter.setFont(font);
    painter.setPen(QPen(ink, 1));
    const double ascent = metrics.ascent();
    // Digits are of one width: labels of one shape share their measure.
    QHash<QString, double> halves;
    for (const RulerTick &tick : ticks) {
        painter.drawLine(QPointF(tick.x, height), QPointF(tick.x, height - tick.tickLength));
        // "12:34" and "56:07" both become "00:00", so only the first of them is measured.
        QString shape = tick.text;
        for (QChar &c : shape)
            if (c.isDigit())
                c = u'0';
        auto half = halves.find(shape);
        if (half == halves.end())
            half = halves.insert(shape, metrics.horizontalAdvance(tick.text) / 2);
        // drawText takes the left end of the baseline: a 24-point label centred on 100 starts at
        // 88, and the ascent puts its top at the ruler's upper edge.
        painter.drawText(QPointF(tick.labelCentreX - *half, ascent), tick.text);
    }
    // The 1-point baseline centred on height − 0.5, filled as a rectangle: a translucent stroke
    // across a wide ruler costs ten times its ticks.
    painter.fillRect(QRectF(0, height - 1, width, 1), TesselKitColours::faded(ink, 0.5));
}

void TimeRulerView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, m_geometry, width(), m_height, m_tint, TesselKitColours::secondary(palette()));
}
