/*
 * Paints a pool row cell by cell and turns presses on its chevron into toggles. Selection,
 * expansion, column widths and colours are read from the tree view on every call, so the delegate
 * holds no row state. What it does keep is one set of fonts, metrics and laid-out texts, rebuilt
 * as a whole when the text size changes. Names and times shown in full are drawn from those
 * tables, while shortened ones are drawn directly.
 */
#include "Pool/PoolRowDelegate.h"

#include "Controls/TesselKitColours.h"
#include "Controls/TesselSymbol.h"
#include "Layout/PaintedTextLog.h"
#include "Pool/DocumentTreeView.h"
#include "Pool/PoolListView.h"
#include "Pool/PoolRowGeometry.h"
#include "Pool/PoolRowModel.h"
#include "Text/ShownText.h"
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

// The fit is tested first, so a short text survives in a narrow cell: 15 wide text shows whole in
// a width of 20. Text 40 wide is elided at a width of 30 and dropped at 20, where little more than
// the ellipsis would remain.
QString PoolRowDelegate::timeCellText(const QString &text, double width, const QFontMetricsF &metrics)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    if (width < 24)
        return {};
    return metrics.elidedText(text, Qt::ElideRight, width);
}

// Chooses between two forms. With marks true, the name stands alone and the caller draws count and
// symbols after it; with marks false, the count is already part of the text, which takes the whole
// cell, and no symbols are drawn.
PoolRowDelegate::NameLine PoolRowDelegate::nameLine(
    const QString &fullName, const QString &count, double nameWidth, double cellWidth, const QFontMetricsF &metrics)
{
    const QString name = ShownText::capped(fullName);
    if (metrics.horizontalAdvance(name) <= nameWidth)
        return {name, true};
    // Elided beside its marks while it keeps a few letters; else the line itself is cut at the cell's end.
    const QString elided = metrics.elidedText(name, Qt::ElideRight, std::max(0.0, nameWidth));
    // The ellipsis counts as a character: a long name needs at least four letters plus the
    // ellipsis to keep its marks, so three letters plus the ellipsis fall through. Names shorter
    // than four characters are compared with their own length.
    if (elided.size() > std::min<qsizetype>(name.size(), 4))
        return {elided, true};
    return {metrics.elidedText(name + count, Qt::ElideRight, cellWidth), false};
}

QSize PoolRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // The width is left at 0 because only the height matters to a vertical list; it must stay the
    // same for every row, as the list assumes uniform sizes.
    return {0, PoolRowGeometry::rowHeight};
}

const PoolRowDelegate::Fonts &PoolRowDelegate::fonts() const
{
    const int adjustment = m_view.m_fontAdjustment;
    // The text tables are part of the same value, so a new adjustment discards them with the old
    // fonts and no text laid out at the old size can be drawn.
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
    // With the centre at 20, ascent 12 and descent 4 the baseline is 24, and the line spans 12 to
    // 28, evenly around the centre.
    return {x, rect.center().y() + (metrics.ascent() - metrics.descent()) / 2};
}

/// The text laid out in the font, from the table or laid out now.
const QStaticText &laidOut(QHash<QString, QStaticText> &table, const QString &text, const QFont &font)
{
    // The returned reference lasts only until the next call on the same table, which may insert or
    // clear; draw with it before asking again.
    auto found = table.find(text);
    if (found != table.end())
        return *found;
    // Bounds the memory by starting over once 4096 texts are held; shown rows simply lay theirs
    // out again.
    if (table.size() >= 4096)
        table.clear();
    QStaticText laid(text);
    // Without this Qt guesses the format, and a name that looks like markup would be rendered as
    // rich text.
    laid.setTextFormat(Qt::PlainText);
    laid.setPerformanceHint(QStaticText::AggressiveCaching);
    // Prepared for the font the painter will have; callers set that font first, since QStaticText
    // lays itself out again when it is drawn with a different one.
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
    // Saving and restoring costs time, so it happens only for text that needs the clip. The clip
    // is intersected, so it cannot widen one already set.
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.drawStaticText(at, text);
    painter.restore();
}
} // namespace

void PoolRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The cast needs the list to show a PoolRowModel directly; with a proxy model in between it
    // would be invalid.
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
        const QRectF &nameCell = geometry.name;
        const QString count
            = node.children.isEmpty() ? QString() : QStringLiteral(" (") + QString::number(node.childCount()) + u')';
        const bool locked = node.isEffectivelyLocked || !node.lockedParameters.isEmpty();
        const int symbols = (locked ? 1 : 0) + (node.isMissingLinkedFile ? 1 : 0);
        // The symbols follow the text size but never go below 6: an adjustment of 0 gives 9, one
        // of -5 gives 6.
        const double markSize = std::max(6, f.adjustment + 9);
        // Room kept free for the marks. With a count 16 wide, a space of 3 and one symbol of 9, it
        // is 16 + 12 = 28, so a 100 wide cell leaves 72 for the name. In a narrow cell the
        // remainder can be negative, which nameLine treats as zero when eliding.
        const double marksWidth
            = f.markMetrics.horizontalAdvance(count) + symbols * (f.markMetrics.horizontalAdvance(u' ') + markSize);
        const NameLine line
            = nameLine(node.name, count, nameCell.width() - marksWidth, nameCell.width(), f.nameMetrics);
        // A row the viewport cuts at its top or bottom is scrolled, not too small. Its line has the
        // row's height: at the larger text sizes a line is taller than the cell's content box.
        const QWidget *viewport = m_view.m_list->viewport();
        const bool whole = viewport->rect().contains(cell.toAlignedRect());
        const auto along = [&](double x, double width) { return QRectF(x, cell.top(), width, cell.height()); };
        painter->setFont(f.name);
        painter->setPen(secondary);
        // Only the complete name goes into the table. Shortened forms differ with each column
        // width and would fill it while a column is being resized.
        if (line.name == node.name)
            drawLaidOut(*painter, nameCell, laidOut(f.names, node.name, f.name));
        else
            painter->drawText(baseline(nameCell, nameCell.left(), f.nameMetrics), line.name);
        // Without marks x is the cell's right edge, so the area noted below is the whole name cell
        // instead of just the name's width.
        const bool marksFollow = line.marks && symbols + count.size() > 0;
        // The marks start where the name ends.
        double x = marksFollow ? nameCell.left() + f.nameMetrics.horizontalAdvance(line.name) : nameCell.right();
        if (whole)
            PaintedTextLog::note(viewport, line.marks ? node.name : node.name + count,
                along(nameCell.left(), x - nameCell.left()), f.name,
                line.name != node.name && line.name != node.name + count, TesselFontRole::value);
        if (marksFollow) {
            painter->setFont(f.mark);
            if (!count.isEmpty()) {
                painter->drawText(baseline(nameCell, x, f.markMetrics), count);
                if (whole)
                    PaintedTextLog::note(
                        viewport, count, along(x, nameCell.right() - x), f.mark, false, TesselFontRole::detail);
                x += f.markMetrics.horizontalAdvance(count);
            }
            // Moves x on by a space and the symbol, the same amount marksWidth reserved for each,
            // so the order of the calls is the order from left to right.
            const auto symbol = [&](const QString &name, const QColor &colour) {
                x += f.markMetrics.horizontalAdvance(u' ');
                const QRectF square(x, nameCell.center().y() - markSize / 2, markSize, markSize);
                TesselSymbol::paint(*painter, square, name, colour);
                x += markSize;
            };
            // At most one lock is drawn, matching the single one counted in symbols; the effective
            // lock wins over locked parameters.
            if (node.isEffectivelyLocked)
                symbol(QStringLiteral("lock.fill"), secondary);
            else if (!node.lockedParameters.isEmpty())
                symbol(QStringLiteral("lock"), secondary);
            if (node.isMissingLinkedFile)
                symbol(QStringLiteral("exclamationmark.triangle.fill"), warning);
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
            // An uncut label comes from the table; an elided one is drawn directly, and an empty
            // one means the cell was too narrow.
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
    // False leaves the press to the list's normal handling, here and for rows without children, in
    // the flat pool and outside the chevron.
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
    // The second press of a double-click arrives as MouseButtonDblClick and is consumed without a
    // toggle, so a double-click toggles once.
    if (event->type() == QEvent::MouseButtonPress) {
        // The rows are rebuilt by the toggle: not while the view is still handling this press.
        const QString id = row->node.id;
        const bool subtree = mouse->modifiers().testFlag(Qt::AltModifier);
        // The id is captured by value because the row pointer may be stale by the time the queued
        // call runs. With the view as context object, Qt drops the call if the view is destroyed
        // first.
        QMetaObject::invokeMethod(
            &m_view, [view = &m_view, id, subtree] { view->toggleDisclosure(id, subtree); }, Qt::QueuedConnection);
    }
    return true;
}
