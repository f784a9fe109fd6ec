/*
 * Frames its whole area in one colour while lit and paints nothing otherwise; a call that changes
 * neither the state nor the colour asks for no repaint.
 */
#include "TesselApp/Timeline/Views/StripPoolOutline.h"

#include <QtGui/QPainter>

StripPoolOutline::StripPoolOutline(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("stripPoolOutline"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void StripPoolOutline::setLit(bool lit, const QColor &colour)
{
    if (m_lit == lit && m_colour == colour)
        return;
    m_lit = lit;
    m_colour = colour;
    update();
}

void StripPoolOutline::paintEvent(QPaintEvent *)
{
    if (!m_lit)
        return;
    QPainter painter(this);
    painter.setPen(QPen(m_colour, 1));
    // The half-point inset puts the 1-wide pen wholly inside the widget, where its outer half
    // would otherwise be clipped.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
