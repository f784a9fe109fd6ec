/*
 * A combo box whose entries may carry an HTML title beside the plain one. `setInputs` rebuilds the
 * list when the sequence of ids changes and otherwise just moves the selection, with signals
 * blocked. A user's choice travels from `activated` through `picked` to the stored callback. Rich
 * titles are drawn by one helper, used by the list's delegate and by the closed box, and in both
 * places the style first draws its part with the plain text removed.
 */
#include "Menus/NativeMenuPicker.h"

#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QFontDatabase>
#include <QtGui/QPainter>
#include <QtGui/QTextDocument>
#include <QtWidgets/QStylePainter>

#include <QtWidgets/QStyledItemDelegate>
#include <algorithm>
#include <cmath>

namespace {
void drawRichText(QPainter &painter, const QRect &rect, const QString &html, const QFont &font, const QColor &colour)
{
    QTextDocument document;
    document.setDefaultFont(font);
    document.setDocumentMargin(0);
    document.setHtml(html);
    painter.save();
    // Centres the text vertically: a document 14 high in a rectangle 20 high starts 3 below its
    // top. The clip set below is relative to this new origin.
    painter.translate(rect.left(), rect.top() + (rect.height() - document.size().height()) / 2);
    QAbstractTextDocumentLayout::PaintContext context;
    // This is the default text colour; colours given in the HTML itself still apply.
    context.palette.setColor(QPalette::Text, colour);
    context.clip = QRectF(0, 0, rect.width(), rect.height());
    painter.setClipRect(context.clip);
    document.documentLayout()->draw(&painter, context);
    painter.restore();
}

/// Draws rich titles in the list; plain items as the style draws them.
class RichTitleDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QString rich = index.data(NativeMenuPicker::richTitleRole).toString();
        if (rich.isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        // Cleared after `initStyleOption`, which fills in the text from the index. The style then
        // draws the background and highlight without a plain title under the rich one.
        plain.text.clear();
        option.widget->style()->drawControl(QStyle::CE_ItemViewItem, &plain, painter, option.widget);
        const bool selected = option.state & QStyle::State_Selected;
        drawRichText(*painter, option.rect.adjusted(4, 0, -4, 0), rich, option.font,
            option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    }
};
} // namespace

NativeMenuPicker::NativeMenuPicker(QWidget *parent)
    : QComboBox(parent)
{
    QFont small = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    small.setPixelSize(fontSize);
    setFont(small);
    setItemDelegate(new RichTitleDelegate(this));
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // `activated` is sent for a user's choice and not for `setCurrentIndex`, so restoring a
    // selection doesn't come back as a pick.
    connect(this, &QComboBox::activated, this, &NativeMenuPicker::picked);
}

// Ids alone count: "a", an entry without an id and "b" become three parts with a dash in the
// middle. A title that changes under the same ids doesn't trigger a rebuild.
QString NativeMenuPicker::signature(const QList<NativeMenuEntry> &entries)
{
    QStringList parts;
    parts.reserve(entries.size());
    for (const NativeMenuEntry &entry : entries)
        parts.append(entry.id.value_or(QStringLiteral("\u2014")));
    return parts.join(QChar(0x0001));
}

void NativeMenuPicker::setInputs(const QList<NativeMenuEntry> &entries, const QString &selection)
{
    const QString wanted = signature(entries);
    // Clearing and refilling changes the current index several times; listeners hear none of it.
    const QSignalBlocker quiet(this);
    if (m_signature != wanted) {
        m_signature = wanted;
        ++m_buildCount;
        clear();
        for (const NativeMenuEntry &entry : entries) {
            if (entry.isSeparator()) {
                insertSeparator(count());
                continue;
            }
            addItem(entry.title, *entry.id);
            // The item just added is the last one, hence the index.
            if (entry.richTitle)
                setItemData(count() - 1, *entry.richTitle, richTitleRole);
        }
    }
    // Runs even when the list was kept, since the selection may have changed alone. If no id
    // matches, the current index stays as it is.
    for (int index = 0; index < count(); ++index) {
        const QVariant id = itemData(index);
        // A separator has no string id, and the type check keeps its empty conversion from
        // matching an empty selection.
        if (id.typeId() == QMetaType::QString && id.toString() == selection) {
            setCurrentIndex(index);
            break;
        }
    }
}

QSize NativeMenuPicker::sizeHint() const
{
    QSize hint = QComboBox::sizeHint();
    const QFontMetricsF metrics(font());
    // Starting from 0 means that rich titles can widen the hint but not narrow it. If the largest
    // excess over a plain title is 10.4, a hint of 120 becomes 131.
    double extra = 0;
    for (int index = 0; index < count(); ++index) {
        const QString rich = itemData(index, richTitleRole).toString();
        if (rich.isEmpty())
            continue;
        QTextDocument document;
        document.setDefaultFont(font());
        document.setDocumentMargin(0);
        document.setHtml(rich);
        extra = std::max(extra, document.idealWidth() - metrics.horizontalAdvance(itemText(index)));
    }
    hint.rwidth() += int(std::ceil(extra));
    return hint;
}

void NativeMenuPicker::picked(int index)
{
    const QVariant id = itemData(index);
    // Items without a string id, and a picker without a callback, are passed over.
    if (id.typeId() == QMetaType::QString && m_onSelect)
        m_onSelect(id.toString());
}

void NativeMenuPicker::paintEvent(QPaintEvent *event)
{
    const QString rich = currentIndex() >= 0 ? itemData(currentIndex(), richTitleRole).toString() : QString();
    if (rich.isEmpty()) {
        QComboBox::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    // The style says where the label belongs, which keeps the rich title clear of the arrow.
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    drawRichText(painter, field.adjusted(2, 0, 0, 0), rich, font(), palette().color(QPalette::ButtonText));
}
