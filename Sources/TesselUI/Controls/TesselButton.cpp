/*
 * Measures and paints a button from its text, icon and style. look() gives the paddings and
 * outline, and labelSize() the content size that both sizeHint() and paintEvent() build on, so
 * layout and drawing agree. Painting goes through UniformBackdropComposites under a key naming
 * everything the look depends on. Measurements are cached until a font or style change clears
 * them.
 */
#include "Controls/TesselButton.h"

#include "Controls/TesselKitColours.h"
#include "Style/UniformBackdropComposites.h"
#include "Text/TesselFont.h"

#include <QtCore/QEvent>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
// Used both in measuring and in painting; the two must match or the content sits off centre.
constexpr int iconSpacing = 2;
}

// The values follow the field order of Look. The action style leaves the switch and takes the
// final return.
TesselButton::Look TesselButton::look(Style style)
{
    switch (style) {
    case Style::small:
        return {5, 2, 4, 0.35, false};
    case Style::smallIcon:
        return {5, 2, 0, 0, false};
    case Style::action:
        break;
    }
    return {10, 5, 5, 0.45, true};
}

TesselButton::TesselButton(Style style, const QString &text, QWidget *parent)
    : QAbstractButton(parent)
    , m_style(style)
{
    setText(text);
    if (style == Style::action)
        applyTesselFont(this, TesselFontRole::label, QFont::Medium);
    else
        applyTesselFont(this, TesselFontRole::detail, QFont::Normal);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Disabled is tested first and wins over pressed.
double TesselButton::opacity() const
{
    if (!isEnabled())
        return 0.4;
    return isDown() ? 0.6 : 1.0;
}

QSize TesselButton::labelSize() const
{
    // Metrics are made only for a label or a font not measured yet.
    if (!m_lineHeight)
        m_lineHeight = QFontMetricsF(font()).height();
    double width = 0;
    if (!text().isEmpty()) {
        auto found = m_textWidths.constFind(text());
        if (found == m_textWidths.constEnd()) {
            // Bounds the cache: a ninth distinct label empties it before its own width is added.
            if (m_textWidths.size() >= 8)
                m_textWidths.clear();
            // Assigning the result of insert() matters, because clear() may have invalidated the
            // iterator found before.
            found = m_textWidths.insert(text(), QFontMetricsF(font()).horizontalAdvance(text()));
        }
        width = *found;
    }
    double height = *m_lineHeight;
    if (!icon().isNull()) {
        // The gap counts only between text and icon: a text of 30.4 with an icon of 12 gives 30.4
        // + 12 + 2 = 44.4, rounded up to 45 below.
        width += iconSize().width() + (text().isEmpty() ? 0 : iconSpacing);
        height = std::max(height, double(iconSize().height()));
    }
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void TesselButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange
        || event->type() == QEvent::StyleChange) {
        // Dropped before the base class handles the event, so that a size asked for meanwhile is
        // measured afresh.
        m_textWidths.clear();
        m_lineHeight.reset();
    }
    QAbstractButton::changeEvent(event);
}

QSize TesselButton::sizeHint() const
{
    const Look style = look(m_style);
    // For the action style a label of 45 by 16 gives 65 by 26.
    return labelSize() + QSize(2 * style.horizontalPadding, 2 * style.verticalPadding);
}

void TesselButton::paintEvent(QPaintEvent *event)
{
    const Look style = look(m_style);
    QPainter painter(this);
    const QColor foreground
        = style.primaryForeground ? TesselKitColours::primary(palette()) : TesselKitColours::secondary(palette());
    const QColor outline = TesselKitColours::faded(TesselKitColours::secondary(palette()), style.outlineOpacity);
    // Everything the look is drawn with; named again only when a part changed.
    LookInputs inputs{m_style, m_trailingIcon, opacity(), foreground.rgba(), outline.rgba(), font(), text(),
        icon().isNull() ? 0 : icon().cacheKey(), iconSize()};
    // The comparison spares building the key on repaints where nothing changed. Any new property
    // that affects the drawing must join both LookInputs and the key, or pixels of another look
    // could be taken for this one.
    if (!(inputs == m_lookInputs) || m_lookKey.isEmpty()) {
        m_lookKey = "TesselButton|" + QByteArray::number(int(m_style)) + '|' + QByteArray::number(m_trailingIcon) + '|'
            + QByteArray::number(inputs.opacity) + '|' + QByteArray::number(inputs.foreground) + '|'
            + QByteArray::number(inputs.outline) + '|' + inputs.font.key().toUtf8() + '|' + inputs.text.toUtf8() + '|'
            + QByteArray::number(inputs.icon) + '|' + QByteArray::number(inputs.iconSize.width()) + 'x'
            + QByteArray::number(inputs.iconSize.height());
        // Moved only after the key has been built, since inputs is not to be read afterwards.
        m_lookInputs = std::move(inputs);
    }
    UniformBackdropComposites::paint(painter, rect(), event->region(), m_lookKey, [&](QPainter &painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(opacity());

        if (style.cornerRadius > 0) {
            // A 1-point line along the inside edge.
            QPen pen(outline, 1);
            pen.setCapStyle(Qt::FlatCap);
            pen.setJoinStyle(Qt::MiterJoin);
            pen.setMiterLimit(10);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            // The half-point inset keeps the 1-point line within the button's edge.
            painter.drawRoundedRect(
                QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), style.cornerRadius, style.cornerRadius);
        }

        const QSize label = labelSize();
        QRect content(QPoint(0, 0), label);
        content.moveCenter(rect().center());
        // Takes the icon and its gap off the label width again: 45 - 12 - 2 leaves 31 for a text
        // of 30.4.
        const int textWidth
            = label.width() - (icon().isNull() ? 0 : iconSize().width() + (text().isEmpty() ? 0 : iconSpacing));
        const bool iconFirst = !m_trailingIcon;
        int x = content.left();
        // Draws at x and moves x past the icon, so the order of the calls below decides which side
        // it lands on.
        const auto paintIcon = [&] {
            if (icon().isNull())
                return;
            const QRect iconRect(QPoint(x, content.top() + (label.height() - iconSize().height()) / 2), iconSize());
            icon().paint(&painter, iconRect);
            x += iconSize().width() + iconSpacing;
        };
        if (iconFirst)
            paintIcon();
        if (!text().isEmpty()) {
            painter.setPen(foreground);
            painter.setFont(font());
            painter.drawText(QRect(x, content.top(), textWidth, label.height()),
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
            // Leaves x where a trailing icon starts, one gap after the text.
            x += textWidth + iconSpacing;
        }
        if (!iconFirst)
            paintIcon();
    });
}
