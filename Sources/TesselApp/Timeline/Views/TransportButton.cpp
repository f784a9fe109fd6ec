/*
 * Paints a transport button itself, as a rounded box with a tinted symbol in the middle. The size
 * is fixed at construction, so a new symbol needs a repaint but no new layout.
 */
#include "TesselApp/Timeline/Views/TransportButton.h"

#include <Controls/TesselSymbolButton.h>

#include <QtGui/QPainter>

#include <cmath>

TransportButton::TransportButton(const QString &symbol, double symbolSize, QSize box, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_symbolSize(symbolSize)
    , m_box(box)
{
    setFixedSize(box);
    // A click thus leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
}

void TransportButton::setSymbol(const QString &symbol)
{
    if (m_symbol == symbol)
        return;
    m_symbol = symbol;
    update();
}

void TransportButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(!isEnabled() ? 0.4 : (isDown() ? 0.6 : 1));
    QColor border = palette().color(QPalette::WindowText);
    border.setAlphaF(0.25);
    painter.setPen(QPen(border, 1));
    painter.setBrush(palette().color(QPalette::Button));
    // Moving in by half a pixel centres the 1-pixel pen on whole pixels, so the border isn't cut
    // off at the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    const int side = int(std::lround(m_symbolSize));
    QColor ink = palette().color(QPalette::WindowText);
    ink.setAlphaF(0.7);
    // Tinting at each paint makes the symbol follow palette and screen scale changes.
    const QImage image = TesselSymbolButton::tinted(m_symbol, ink, QSize(side, side), devicePixelRatioF());
    const QRectF target(QPointF((width() - side) / 2.0, (height() - side) / 2.0), QSizeF(side, side));
    painter.drawImage(target, image);
}
