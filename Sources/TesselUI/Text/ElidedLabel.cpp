/*
 * Keeps the full text apart from the label's own text, which holds only the elided form for the
 * current width. A new text, a resize and a font or style change all end in the same elide step.
 * The size hint measures the capped full text, so eliding does not shrink the width the label asks
 * for.
 */
#include "Text/ElidedLabel.h"

#include "Text/ShownText.h"

#include <QtCore/QEvent>

#include <algorithm>
#include <cmath>

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget *parent)
    : QLabel(parent)
    , m_mode(mode)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void ElidedLabel::setFullText(const QString &text)
{
    m_fullText = text;
    setProperty("fullText", text);
    updateGeometry();
    elide();
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const int width = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(ShownText::capped(m_fullText))))
        + 2 * margin() + std::max(0, indent());
    return QSize(width + margins.left() + margins.right(), QLabel::sizeHint().height());
}

QSize ElidedLabel::minimumSizeHint() const
{
    const int ellipsis = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(QStringLiteral("\u2026"))));
    // Four ellipsis widths are the floor, but a text narrower than that asks only for its own
    // width.
    return QSize(std::min(sizeHint().width(), ellipsis * 4), QLabel::minimumSizeHint().height());
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        elide();
}

void ElidedLabel::elide()
{
    // Takes off the same margin and indent that sizeHint adds; the outer clamp keeps a very narrow
    // label from passing on a negative width.
    const int space = std::max(0, contentsRect().width() - 2 * margin() - std::max(0, indent()));
    const QString shown = QFontMetricsF(font()).elidedText(ShownText::capped(m_fullText), m_mode, space);
    if (shown != QLabel::text())
        setText(shown);
}
