#include "Pool/PoolRowDelegate.h"

#include "Controls/TesselKitColours.h"
#include "Controls/TesselSymbol.h"
#include "Pool/DocumentTreeView.h"
#include "Pool/PoolRowGeometry.h"
#include "Pool/PoolRowModel.h"
#include "Text/TesselFont.h"
#include "Values/NodeRow.h"
#include "Values/PoolGraphNode.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <algorithm>

PoolRowDelegate::PoolRowDelegate(DocumentTreeView &view, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_view(view)
{ }

QString PoolRowDelegate::timeCellText(const QString &text, double width, const QFontMetricsF &metrics)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    if (width < 24)
        return {};
    return metrics.elidedText(text, Qt::ElideRight, width);
}

QSize PoolRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return {0, PoolRowGeometry::rowHeight};
}

void PoolRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = static_cast<const PoolRowModel *>(index.model());
    const DocumentTreeLogic::VisibleRow *row = model->row(index.row());
    if (row == nullptr)
        return;
    const TesselNode &node = row->node;
    const QPalette &palette = option.palette;
    const QRectF cell = option.rect;
    painter->save();
    // The list's own selection look: the control background with the selection colour over it.
    const QColor background = palette.color(QPalette::Base);
    painter->fillRect(cell, background);
    if (m_view.m_selectedIDs.contains(node.id)) {
        QColor selection = m_view.m_inputs.selectionColour;
        selection.setAlphaF(0.82f);
        painter->fillRect(cell, selection);
    }
    const PoolColumnsLayout layout{
        m_view.m_columns, m_view.m_typeWidth, m_view.m_timeWidth, DocumentTreeLogic::nameMinimum(row->depth)};
    const PoolRowGeometry geometry = PoolRowGeometry::row(cell, row->depth, m_view.m_flatPool, layout);
    const int adjustment = m_view.m_fontAdjustment;
    const QColor secondary = TesselKitColours::secondary(palette);
    const QColor warning(230, 60, 50);

    if (geometry.disclosure && !node.children.isEmpty()) {
        const bool expanded = m_view.m_expandedIDs.contains(node.id);
        TesselSymbol::paint(*painter, geometry.disclosure->adjusted(3.5, 2.5, -3.5, -2.5),
            QStringLiteral("chevron.right"), secondary, expanded ? 90 : 0);
    }
    if (geometry.type && geometry.type->width() > 0) {
        painter->setFont(tesselFont(TesselFontRole::detail, adjustment));
        painter->setPen(node.isMissingLinkedFile ? warning : secondary);
        painter->drawText(*geometry.type, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            poolTypeLabel(node.type, node.childCount()));
    }
    // The name cell: name, child count, lock and missing-file marks, on one line, clipped.
    if (geometry.name.width() > 0) {
        painter->save();
        painter->setClipRect(geometry.name);
        const QFont nameFont = tesselFont(TesselFontRole::value, adjustment);
        const QFont markFont = tesselFont(TesselFontRole::detail, adjustment);
        const double markSize = std::max(6, adjustment + 9);
        double x = geometry.name.left();
        painter->setFont(nameFont);
        painter->setPen(secondary);
        painter->drawText(QRectF(x, geometry.name.top(), 1e6, geometry.name.height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, node.name);
        ++m_nameTextsDrawn;
        x += QFontMetricsF(nameFont).horizontalAdvance(node.name);
        painter->setFont(markFont);
        const QFontMetricsF marks(markFont);
        if (!node.children.isEmpty()) {
            const QString count = QStringLiteral(" (") + QString::number(node.childCount()) + u')';
            painter->drawText(QRectF(x, geometry.name.top(), 1e6, geometry.name.height()),
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, count);
            x += marks.horizontalAdvance(count);
        }
        const auto symbol = [&](const QString &name, const QColor &colour) {
            x += marks.horizontalAdvance(u' ');
            const QRectF square(x, geometry.name.center().y() - markSize / 2, markSize, markSize);
            TesselSymbol::paint(*painter, square, name, colour);
            x += markSize;
        };
        if (node.isEffectivelyLocked)
            symbol(QStringLiteral("lock.fill"), secondary);
        else if (!node.lockedParameters.isEmpty())
            symbol(QStringLiteral("lock"), secondary);
        if (node.isMissingLinkedFile)
            symbol(QStringLiteral("exclamationmark.triangle.fill"), warning);
        painter->restore();
    }
    const bool plainFile = NodeRow::plainFileTypes().contains(node.type);
    const QFont timeFont = tesselFont(TesselFontRole::value, adjustment);
    const QFontMetricsF timeMetrics(timeFont);
    painter->setFont(timeFont);
    painter->setPen(secondary);
    const auto timeCell = [&](const std::optional<QRectF> &rect, double value) {
        if (!rect || rect->width() <= 0 || plainFile)
            return;
        const QString text = timeCellText(NodeRow::timeLabel(value), rect->width(), timeMetrics);
        if (!text.isEmpty())
            painter->drawText(*rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    };
    timeCell(geometry.start, node.start);
    timeCell(geometry.duration, node.duration);
    painter->restore();
}

bool PoolRowDelegate::editorEvent(
    QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const DocumentTreeLogic::VisibleRow *row = static_cast<const PoolRowModel *>(model)->row(index.row());
    if (row == nullptr || row->node.children.isEmpty() || m_view.m_flatPool)
        return false;
    const PoolColumnsLayout layout{
        m_view.m_columns, m_view.m_typeWidth, m_view.m_timeWidth, DocumentTreeLogic::nameMinimum(row->depth)};
    const PoolRowGeometry geometry = PoolRowGeometry::row(option.rect, row->depth, false, layout);
    if (!geometry.disclosure || !geometry.disclosure->contains(mouse->position()))
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        // The rows are rebuilt by the toggle: not while the view is still handling this press.
        const QString id = row->node.id;
        const bool subtree = mouse->modifiers().testFlag(Qt::AltModifier);
        QMetaObject::invokeMethod(
            &m_view, [view = &m_view, id, subtree] { view->toggleDisclosure(id, subtree); }, Qt::QueuedConnection);
    }
    return true;
}
