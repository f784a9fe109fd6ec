/*
 * Measures and paints one tab title in a font whose weight follows the selected state, so
 * measuring and painting both go through the same font helper.
 */
#include "Logs/LogTabButton.h"

#include "Logs/LogWindowView.h"

#include <QtGui/QPainter>

#include <cmath>

namespace {
constexpr double underlineGap = 3;
constexpr double underlineHeight = 1.5;

QFont tabFont(bool selected)
{
    QFont font = LogWindowView::monoFont();
    font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
    return font;
}
} // namespace

LogTabButton::LogTabButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
}

void LogTabButton::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    // The heavier weight can change the title's width, so the layout has to ask for the size again
    // as well as repaint.
    updateGeometry();
    update();
}

double LogTabButton::titleWidth(const QString &title, bool selected)
{
    return QFontMetricsF(tabFont(selected)).horizontalAdvance(title);
}

// Room for the underline is included whether or not the tab is selected, so the row doesn't depend
// on the selection for that space.
QSize LogTabButton::sizeHint() const
{
    const QFontMetricsF metrics(tabFont(m_selected));
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()))),
        int(std::ceil(metrics.height() + underlineGap + underlineHeight)));
}

void LogTabButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QFont font = tabFont(m_selected);
    painter.setFont(font);
    painter.setPen(m_selected ? LogWindowView::foreground() : LogWindowView::dim());
    const QFontMetricsF metrics(font);
    // The text is placed by its baseline, so the ascent puts its top at the widget's top edge.
    painter.drawText(QPointF((width() - metrics.horizontalAdvance(text())) / 2, metrics.ascent()), text());
    if (m_selected)
        painter.fillRect(
            QRectF(0, metrics.height() + underlineGap, width(), underlineHeight), LogWindowView::foreground());
}
