/*
 * Lays children out left to right in rows that wrap at the given width, leaving out a divider that
 * would open a row or is the last child of one. The static arrange does the wrapping on plain
 * sizes. heightForWidth, sizeHint and setGeometry each feed it the fresh size hints from measured,
 * so the height reported for a width and the placement at that width follow the same row breaks.
 * Indices in an arrangement are positions in m_items, so it holds only until the items change.
 */
#include "Layout/TesselFlowLayout.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>

namespace {
/// A thin divider that, unlike a fixed-size frame, can be given no size at all when hidden.
class FlowSeparator final : public QFrame
{
public:
    FlowSeparator()
    {
        setFrameShape(QFrame::VLine);
        setFrameShadow(QFrame::Plain);
        // The mark measured looks for; arrange itself sees only the resulting flag.
        setProperty(TesselFlowLayout::separatorProperty, true);
    }
    QSize sizeHint() const override { return QSize(1, 16); }
    QSize minimumSizeHint() const override { return QSize(0, 0); }
};
} // namespace

TesselFlowLayout::Arrangement TesselFlowLayout::arrange(
    const QList<Item> &items, double width, double horizontalSpacing)
{
    Arrangement result;
    Row current;
    const auto close = [&] {
        // Only the last child of the row is examined; the height stays as it was.
        if (!current.items.isEmpty() && items[current.items.last().index].isSeparator) {
            const Placed last = current.items.takeLast();
            result.hiddenSeparators.append(last.index);
            // The spacing before the divider goes with it: 40, a spacing of 8 and a divider of 1
            // make 49, and 40 is left. A row never opens with a divider, so another child remains.
            current.width -= last.width + horizontalSpacing;
        }
        if (!current.items.isEmpty())
            result.rows.append(current);
        current = Row();
    };
    const auto join = [&](qsizetype index, const Item &item) {
        current.width = current.items.isEmpty() ? item.width : current.width + horizontalSpacing + item.width;
        current.height = std::max(current.height, item.height);
        current.items.append({index, item.width, item.height});
    };
    for (qsizetype index = 0; index < items.size(); ++index) {
        const Item &item = items[index];
        if (item.isSeparator && current.items.isEmpty()) {
            result.hiddenSeparators.append(index);
            continue;
        }
        // With a width of 100 and a spacing of 8, children of 40, 40 and 30 give candidates 40, 88
        // and 126: the third opens a new row.
        const double candidate = current.items.isEmpty() ? item.width : current.width + horizontalSpacing + item.width;
        // A child wider than the whole width is still accepted into an empty row, so it is placed
        // alone rather than lost.
        if (candidate <= width || current.items.isEmpty()) {
            join(index, item);
            continue;
        }
        // A divider that does not fit is dropped, as the row break already parts its neighbours;
        // the next ordinary child opens the new row.
        close();
        if (item.isSeparator)
            result.hiddenSeparators.append(index);
        else
            join(index, item);
    }
    close();
    return result;
}

double TesselFlowLayout::height(const Arrangement &arrangement, double verticalSpacing)
{
    // Without rows the sum below would start at minus one spacing.
    if (arrangement.rows.isEmpty())
        return 0;
    double total = verticalSpacing * double(arrangement.rows.size() - 1);
    for (const Row &row : arrangement.rows)
        total += row.height;
    return total;
}

double TesselFlowLayout::widestRow(const Arrangement &arrangement)
{
    double widest = 0;
    for (const Row &row : arrangement.rows)
        widest = std::max(widest, row.width);
    return widest;
}

TesselFlowLayout::TesselFlowLayout(double horizontalSpacing, double verticalSpacing, QWidget *parent)
    : QLayout(parent)
    , m_horizontalSpacing(horizontalSpacing)
    , m_verticalSpacing(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

TesselFlowLayout::~TesselFlowLayout()
{
    // The layout owns its items and takeAt hands that ownership over. Deleting a widget's item
    // leaves the widget itself alone.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

QWidget *TesselFlowLayout::addSeparator()
{
    auto *line = new FlowSeparator;
    addWidget(line);
    return line;
}

void TesselFlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

int TesselFlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *TesselFlowLayout::itemAt(int index) const
{
    // Qt walks a layout by asking for rising indices until it gets null, so an index past the end
    // is an ordinary call.
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem *TesselFlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

QList<TesselFlowLayout::Item> TesselFlowLayout::measured() const
{
    QList<Item> items;
    items.reserve(m_items.size());
    for (QLayoutItem *item : m_items) {
        const QSize hint = item->sizeHint();
        const QWidget *widget = item->widget();
        // An item without a widget, such as a spacer or a nested layout, counts as an ordinary
        // child.
        items.append({double(hint.width()), double(hint.height()),
            widget != nullptr && widget->property(separatorProperty).toBool()});
    }
    return items;
}

int TesselFlowLayout::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // Margins come off before wrapping and are added back to the result, just as setGeometry wraps
    // inside them.
    const double inner = double(width - margins.left() - margins.right());
    const double rows = height(arrange(measured(), inner, m_horizontalSpacing), m_verticalSpacing);
    return int(std::ceil(rows)) + margins.top() + margins.bottom();
}

QSize TesselFlowLayout::sizeHint() const
{
    // With infinite width no child wraps, so the preferred size is that of a single row.
    const Arrangement oneRow = arrange(measured(), std::numeric_limits<double>::infinity(), m_horizontalSpacing);
    const QMargins margins = contentsMargins();
    return QSize(int(std::ceil(widestRow(oneRow))) + margins.left() + margins.right(),
        int(std::ceil(height(oneRow, m_verticalSpacing))) + margins.top() + margins.bottom());
}

QSize TesselFlowLayout::minimumSize() const
{
    // As narrow as the widest single child, which then stands alone in its row.
    int widest = 0;
    for (QLayoutItem *item : m_items)
        widest = std::max(widest, item->sizeHint().width());
    const QMargins margins = contentsMargins();
    // The height is left at 0 because it depends on the width, which heightForWidth answers.
    return QSize(widest + margins.left() + margins.right(), 0);
}

void TesselFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRect bounds = rect.marginsRemoved(contentsMargins());
    const Arrangement arrangement = arrange(measured(), double(bounds.width()), m_horizontalSpacing);
    double top = bounds.top();
    for (const Row &row : arrangement.rows) {
        double x = bounds.left();
        for (const Placed &placed : row.items) {
            // Centres the child in its row: at top 10, a child of 16 in a row of 24 starts at 14.
            const double y = top + (row.height - placed.height) / 2;
            m_items[placed.index]->setGeometry(QRect(
                int(std::round(x)), int(std::round(y)), int(std::round(placed.width)), int(std::round(placed.height))));
            // x stays fractional and is rounded only when placing. Children of 10 with a spacing
            // of 2.5 start at 0, 13 and 25; adding to rounded positions would drift to 26.
            x += placed.width + m_horizontalSpacing;
        }
        top += row.height + m_verticalSpacing;
    }
    // Directly on the widget: an item would hold it at its minimum size.
    for (qsizetype index : arrangement.hiddenSeparators) {
        const QRect away(bounds.left() + hiddenOffset, bounds.top() + hiddenOffset, 0, 0);
        if (QWidget *widget = m_items[index]->widget())
            widget->setGeometry(away);
        else
            m_items[index]->setGeometry(away);
    }
}
