/*
 * Draws the column header of the pool list and passes presses and right-clicks on to the tree
 * view. No cell is stored: painting, hit-testing and tool tips each rebuild the cells from the
 * view's current columns and widths, so they agree with one another. The sort key and direction
 * also stay in the view and are only read here.
 */
#include "Pool/PoolListHeader.h"

#include "Controls/TesselKitColours.h"
#include "Controls/TesselSymbol.h"
#include "Controls/TesselTooltips.h"
#include "Pool/DocumentTreeView.h"
#include "Pool/PoolRowGeometry.h"
#include "Text/TesselFont.h"
#include "Text/WholeLetterText.h"

#include <QtGui/QContextMenuEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QHelpEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QToolTip>

namespace {
// Used both to reserve room in shownTitle and to place the symbol in paintEvent; the two must keep
// using the same values or the chevron would run into the cell's end.
constexpr double chevronSize = 9;
constexpr double chevronSpacing = 2;
} // namespace

PoolListHeader::PoolListHeader(DocumentTreeView &view, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
{
    setObjectName(QStringLiteral("poolHeader"));
    setFixedHeight(PoolRowGeometry::headerHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAutoFillBackground(false);
}

QSize PoolListHeader::sizeHint() const
{
    return {200, PoolRowGeometry::headerHeight};
}

QList<PoolListHeader::Cell> PoolListHeader::cells() const
{
    using SortKey = DocumentTreeLogic::SortKey;
    const PoolColumns columns = m_view.columns();
    // The last value stands where the rows pass their depth-dependent name minimum; the header has
    // no depth, so it is fixed.
    const PoolColumnsLayout layout{columns, m_view.typeWidth(), m_view.timeWidth(), 56};
    const PoolRowGeometry geometry = PoolRowGeometry::header(QRectF(rect()), m_view.isFlatPool(), layout);
    QList<Cell> cells;
    if (geometry.type)
        cells.append({SortKey::type, QStringLiteral("Type"), std::nullopt, *geometry.type});
    cells.append({SortKey::name, QStringLiteral("Name"), std::nullopt, geometry.name});
    if (geometry.start)
        cells.append({SortKey::start, QStringLiteral("Start"), std::nullopt, *geometry.start});
    if (geometry.duration)
        cells.append({SortKey::duration, QStringLiteral("Duration"), QStringLiteral("Dur"), *geometry.duration});
    return cells;
}

QString PoolListHeader::shownTitle(const Cell &cell) const
{
    const QFontMetricsF metrics(tesselFont(TesselFontRole::detail, m_view.fontAdjustment(), QFont::DemiBold));
    double room = cell.rect.width();
    // The sorted cell gives up 2 + 9 = 11 for its chevron: a 60 wide cell leaves 49 for the title,
    // so sorting by a column can switch it to its short title.
    if (m_view.sortKey() == cell.key)
        room -= chevronSpacing + chevronSize;
    for (const QString &candidate : WholeLetterText::candidates(cell.title, cell.shortTitle))
        if (metrics.horizontalAdvance(candidate) <= room)
            return candidate;
    return {};
}

std::optional<PoolListHeader::Cell> PoolListHeader::cellAt(QPointF position) const
{
    // QRectF counts its edges as inside, so a point on an edge shared by two cells goes to the
    // earlier one.
    for (const Cell &cell : cells())
        if (cell.rect.contains(position))
            return cell;
    return std::nullopt;
}

bool PoolListHeader::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const std::optional<Cell> cell = cellAt(help->pos());
        if (cell && TesselTooltips::isEnabled())
            QToolTip::showText(help->globalPos(), m_view.headerTooltip(cell->key), this, cell->rect.toAlignedRect());
        else
            QToolTip::hideText();
        // Handled even when no cell was hit, so QWidget does not process the request as well.
        return true;
    }
    return QWidget::event(event);
}

void PoolListHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    const QColor secondary = TesselKitColours::secondary(palette());
    painter.setFont(tesselFont(TesselFontRole::detail, m_view.fontAdjustment(), QFont::DemiBold));
    painter.setPen(secondary);
    const QFontMetricsF metrics(painter.font());
    for (const Cell &cell : cells()) {
        const QString text = shownTitle(cell);
        painter.drawText(cell.rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        if (m_view.sortKey() == cell.key) {
            const double x = cell.rect.left() + metrics.horizontalAdvance(text) + chevronSpacing;
            const QRectF chevron(x, cell.rect.center().y() - chevronSize / 2, chevronSize, chevronSize);
            // When even the title does not fit, the text is empty and the chevron sits 2 from the
            // left edge; the intersection keeps it inside a cell narrower than 11.
            TesselSymbol::paint(painter, chevron.intersected(cell.rect),
                m_view.sortAscending() ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"), secondary);
        }
    }
}

void PoolListHeader::mousePressEvent(QMouseEvent *event)
{
    // QWidget's default ignores the press, which lets it travel on to the parent.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (const std::optional<Cell> cell = cellAt(event->position()))
        m_view.pressHeaderCell(cell->key);
}

void PoolListHeader::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    m_view.showColumnMenu(event->globalPos());
}
