/*
 * Widens a line edit's size hints to the measured width of its text, or of its placeholder while
 * it is empty. Both hints take the larger of the base class's width and textWidth(), and keep the
 * base height. A change of text, font or style calls updateGeometry(), so that the layout asks for
 * the hints again.
 */
#include "Controls/TextFittingLineEdit.h"

#include <QtCore/QEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QScreen>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionFrame>

#include <algorithm>
#include <cmath>

TextFittingLineEdit::TextFittingLineEdit(int leastWidth, QWidget *parent)
    : QLineEdit(parent)
    , m_leastWidth(leastWidth)
{
    connect(this, &QLineEdit::textChanged, this, [this] { updateGeometry(); });
}

int TextFittingLineEdit::textWidth() const
{
    const QString shown = text().isEmpty() ? placeholderText() : text();
    if (shown.isEmpty())
        return m_leastWidth;
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QMargins margins = textMargins();
    // The style's frame and the line edit's own two-pixel text inset on each side, and the cursor.
    const int inner = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(shown))) + margins.left()
        + margins.right() + 2 * 2 + 1;
    const int framed
        = style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(inner, fontMetrics().height()), this).width();
    const QScreen *on = screen();
    const int most = on != nullptr ? on->availableGeometry().width() / 2 : 640;
    // The cap comes before the least width, so the least width wins where they clash: with a least
    // width of 700 and a cap of 640 the result is 700.
    return std::max(m_leastWidth, std::min(framed, most));
}

QSize TextFittingLineEdit::sizeHint() const
{
    const QSize base = QLineEdit::sizeHint();
    return {std::max(base.width(), textWidth()), base.height()};
}

QSize TextFittingLineEdit::minimumSizeHint() const
{
    const QSize base = QLineEdit::minimumSizeHint();
    // Raising the minimum too keeps a layout from squeezing the field below its text when room is
    // short.
    return {std::max(base.width(), textWidth()), base.height()};
}

void TextFittingLineEdit::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateGeometry();
}
