#include "Pool/PoolRowDelegate.h"

#include "Controls/TesselKitColours.h"
#include "Controls/TesselSymbol.h"
#include "Pool/DocumentTreeView.h"
#include "Pool/PoolListView.h"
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

const PoolRowDelegate::Fonts &PoolRowDelegate::fonts() const
{
    const int adjustment = m_view.m_fontAdjustment;
    if (!m_fonts || m_fonts->adjustment != adjustment) {
        Fonts made;
        made.adjustment = adjustment;
        made.name = tesselFont(TesselFontRole::value, adjustment);
        made.mark = tesselFont(TesselFontRole::detail, adjustment);
        made.time = made.name;
        made.nameMetrics = QFontMetricsF(made.name);
        made.markMetrics = QFontMetricsF(made.mark);
        made.timeMetrics = made.nameMetrics;
        m_fonts = std::move(made);
    }
    return *m_fonts;
}

namespace {
/// The baseline that centres a line of the font in the rectangle.
QPointF baseline(const QRectF &rect, double x, const QFontMetricsF &metrics)
{
    return {x, rect.center().y() + (metrics.ascent() - metrics.descent()) / 2};
}

/// The text laid out in the font, from the table or laid out now.
const QStaticText &laidOut(QHash<QString, QStaticText> &table, const QString &text, const QFont &font)
{
    auto found = table.find(text);
    if (found != table.end())
        return *found;
    if (table.size() >= 4096)
        table.clear();
    QStaticText laid(text);
    laid.setTextFormat(Qt::PlainText);
    laid.setPerformanceHint(QStaticText::AggressiveCaching);
    laid.prepare(QTransform(), font);
    return *table.insert(text, laid);
}

/// One line at the rectangle's leading edge, vertically centred, clipped only when it is wider.
void drawLaidOut(QPainter &painter, const QRectF &rect, const QStaticText &text)
{
    const QPointF at(rect.left(), rect.center().y() - text.size().height() / 2);
    if (text.size().width() <= rect.width()) {
        painter.drawStaticText(at, text);
        return;
    }
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.drawStaticText(at, text);
    painter.restore();
}
} // namespace

void PoolRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = static_cast<const PoolRowModel *>(index.model());
    const DocumentTreeLogic::VisibleRow *row = model->row(index.row());
    if (row == nullptr)
        return;
    const TesselNode &node = row->node;
    const QPalette &palette = option.palette;
    const QRectF cell = option.rect;
    const Fonts &f = fonts();
    painter->save();
    // The list's own selection look: the control background with the selection colour over it, the
    // grain under both.
    m_view.m_backdrop.paint(*painter, cell, m_view.m_list->viewport()->size(), m_view.m_selectedIDs.contains(node.id),
        palette.color(QPalette::Base), m_view.m_inputs.selectionColour);
    const PoolColumnsLayout layout{
        m_view.m_columns, m_view.m_typeWidth, m_view.m_timeWidth, DocumentTreeLogic::nameMinimum(row->depth)};
    const PoolRowGeometry geometry = PoolRowGeometry::row(cell, row->depth, m_view.m_flatPool, layout);
    const QColor secondary = TesselKitColours::secondary(palette);
    const QColor warning(230, 60, 50);

    if (geometry.disclosure && !node.children.isEmpty()) {
        const bool expanded = m_view.m_expandedIDs.contains(node.id);
        TesselSymbol::paint(*painter, geometry.disclosure->adjusted(3.5, 2.5, -3.5, -2.5),
            QStringLiteral("chevron.right"), secondary, expanded ? 90 : 0);
    }
    if (geometry.type && geometry.type->width() > 0) {
        painter->setFont(f.mark);
        painter->setPen(node.isMissingLinkedFile ? warning : secondary);
        drawLaidOut(
            *painter, *geometry.type, laidOut(f.typeLabels, poolTypeLabel(node.type, node.childCount()), f.mark));
    }
    // The name cell: name, child count, lock and missing-file marks, on one line.
    if (geometry.name.width() > 0) {
        const bool marks = !node.children.isEmpty() || node.isEffectivelyLocked || !node.lockedParameters.isEmpty()
            || node.isMissingLinkedFile;
        painter->setFont(f.name);
        painter->setPen(secondary);
        if (!marks) {
            drawLaidOut(*painter, geometry.name, laidOut(f.names, node.name, f.name));
        } else {
            painter->save();
            painter->setClipRect(geometry.name, Qt::IntersectClip);
            double x = geometry.name.left();
            painter->drawText(baseline(geometry.name, x, f.nameMetrics), node.name);
            x += f.nameMetrics.horizontalAdvance(node.name);
            painter->setFont(f.mark);
            if (!node.children.isEmpty()) {
                const QString count = QStringLiteral(" (") + QString::number(node.childCount()) + u')';
                painter->drawText(baseline(geometry.name, x, f.markMetrics), count);
                x += f.markMetrics.horizontalAdvance(count);
            }
            const double markSize = std::max(6, f.adjustment + 9);
            const auto symbol = [&](const QString &name, const QColor &colour) {
                x += f.markMetrics.horizontalAdvance(u' ');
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
        ++m_nameTextsDrawn;
    }
    if (!NodeRow::plainFileTypes().contains(node.type)) {
        painter->setFont(f.time);
        painter->setPen(secondary);
        const auto timeCell = [&](const std::optional<QRectF> &rect, double value) {
            if (!rect || rect->width() <= 0)
                return;
            // Measured from every time text: at the full width the text fits without measuring.
            const QString label = NodeRow::timeLabel(value);
            const QString text
                = rect->width() >= m_view.m_timeWidth ? label : timeCellText(label, rect->width(), f.timeMetrics);
            if (text == label)
                drawLaidOut(*painter, *rect, laidOut(f.times, text, f.time));
            else if (!text.isEmpty())
                painter->drawText(baseline(*rect, rect->left(), f.timeMetrics), text);
        };
        timeCell(geometry.start, node.start);
        timeCell(geometry.duration, node.duration);
    }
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
