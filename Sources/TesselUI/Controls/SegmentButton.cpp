/*
 * Paints a flat, checkable text button by hand instead of through the style. The palette supplies
 * the colours, and the checked, pressed and disabled states alter them.
 */
#include "Controls/SegmentButton.h"

#include "Controls/TesselKitColours.h"
#include "Layout/PaintedTextLog.h"

#include <QtGui/QPainter>

SegmentButton::SegmentButton(const QString &title, QWidget *parent)
    : QToolButton(parent)
{
    setText(title);
    setCheckable(true);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
}

QSize SegmentButton::sizeHint() const
{
    // A label 40 wide gives 40 + 2 * 6 = 52; the height is still the style's.
    return {fontMetrics().horizontalAdvance(text()) + 2 * margin, QToolButton::sizeHint().height()};
}

void SegmentButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a point in, so the 1-point line falls wholly inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = palette().color(QPalette::Button);
    // Checked wins over pressed, so a chosen segment does not lighten while held down.
    if (isChecked())
        fill = palette().color(QPalette::Highlight);
    else if (isDown())
        fill = fill.lighter(130);
    if (!isEnabled())
        fill.setAlphaF(0.5f);
    painter.setPen(QPen(TesselKitColours::faded(TesselKitColours::secondary(palette()), 0.35), 1));
    painter.setBrush(fill);
    painter.drawRect(frame);
    QColor ink = palette().color(isChecked() ? QPalette::HighlightedText : QPalette::ButtonText);
    if (!isEnabled())
        ink.setAlphaF(0.4f);
    painter.setPen(ink);
    painter.setFont(font());
    // Narrower than the margin in sizeHint(), which leaves the text some slack.
    const QRect space = rect().adjusted(3, 0, -3, 0);
    painter.drawText(space, Qt::AlignCenter | Qt::TextSingleLine, text());
    PaintedTextLog::note(this, text(), space, font());
}
