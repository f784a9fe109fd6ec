/*
 * Handles input and overlay painting for the pool rows, leaving the resulting actions to the tree
 * view. A left press on a name arms a drag, a move past the threshold starts it and a release
 * disarms it. Incoming drags are told apart by payload: local files are a copy for the list as a
 * whole, text is a move aimed at one row. The row under such a move is remembered, so that
 * changing rows reports leaving the old one before entering the new one. The indicator is painted
 * last, from the target the view holds.
 */
#include "Pool/PoolListView.h"

#include "Controls/TesselTooltips.h"
#include "Input/FirstResponderGuard.h"
#include "Pool/DocumentTreeView.h"
#include "Pool/PoolColumnsLayout.h"
#include "Pool/PoolDragTracker.h"
#include "Pool/PoolRowGeometry.h"
#include "Pool/PoolRowModel.h"
#include "Values/NodeRow.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QDrag>
#include <QtGui/QHelpEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <QtWidgets/QToolTip>

#include <algorithm>
#include <cmath>

PoolListView::PoolListView(DocumentTreeView &view, QWidget *parent)
    : QListView(parent)
    , m_view(view)
{
    setObjectName(QStringLiteral("poolRows"));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Holds because the row delegate answers one constant height for every row; rows of differing
    // height would be laid out wrongly with it.
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt's own item drag stays off: a row drag begins in mouseMoveEvent, and only from a press on
    // a name.
    setDragEnabled(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // Qt's indicator is off because paintIndicator draws one from the view's own target.
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DropOnly);
    setMouseTracking(false);
}

QStringList PoolListView::localFiles(const QMimeData &mime)
{
    QStringList paths;
    if (!mime.hasUrls())
        return paths;
    // URLs that are not local are skipped, so one web link and one file give one path, and web
    // links alone give an empty list, which the drag handlers then treat as no files.
    for (const QUrl &url : mime.urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    return paths;
}

bool PoolListView::beyondThreshold(QPointF from, QPointF to)
{
    const QPointF delta = to - from;
    // The distance is the straight line, not per axis: a move by (3, 4) is 5 and drags, a move by
    // (0, 4) is exactly 4 and does not.
    return std::hypot(delta.x(), delta.y()) > dragThreshold;
}

bool PoolListView::event(QEvent *event)
{
    // Accepting the override makes Qt deliver the key as an ordinary press, which reaches
    // keyPressEvent, instead of firing a shortcut. Only the presence of Ctrl is tested, so
    // Ctrl+Shift+A is claimed too.
    if (event->type() == QEvent::ShortcutOverride) {
        // Select-all and duplicate belong to the list while it has the keyboard, not to the menus.
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool command = key->modifiers().testFlag(Qt::ControlModifier);
        if (command && (key->key() == Qt::Key_A || key->key() == Qt::Key_D)
            && !FirstResponderGuard::aTextFieldElsewhereHasRealFocus()) {
            event->accept();
            return true;
        }
    }
    return QListView::event(event);
}

std::optional<QString> PoolListView::toolTipAt(QPoint position) const
{
    // Off the rows the index is invalid and its row is -1; the null check below relies on the
    // model answering null for that.
    const QModelIndex index = indexAt(position);
    const auto *row = static_cast<PoolRowModel *>(model())->row(index.row());
    if (row == nullptr)
        return std::nullopt;
    // Built from the same values as in the delegate's paint, so the name area tested is the one
    // drawn. A change to the layout arguments has to be made in both places.
    const PoolColumnsLayout layout{
        m_view.m_columns, m_view.m_typeWidth, m_view.m_timeWidth, DocumentTreeLogic::nameMinimum(row->depth)};
    if (!PoolRowGeometry::row(visualRect(index), row->depth, m_view.m_flatPool, layout).name.contains(position))
        return std::nullopt;
    return NodeRow::lockedParametersTooltip(row->node);
}

bool PoolListView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const std::optional<QString> tip = TesselTooltips::isEnabled() ? toolTipAt(help->pos()) : std::nullopt;
        if (tip)
            QToolTip::showText(help->globalPos(), *tip, viewport());
        else
            QToolTip::hideText();
        // Consumed in either case, so QListView does not go on to ask for a tool tip of its own.
        return true;
    }
    return QListView::viewportEvent(event);
}

void PoolListView::keyPressEvent(QKeyEvent *event)
{
    const bool command = event->modifiers().testFlag(Qt::ControlModifier);
    bool handled = false;
    // A key the view declines, or A and D without Ctrl, stays unhandled and goes on to QListView,
    // which keeps its navigation and type-to-find.
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        handled = m_view.arrowKey(event->key() == Qt::Key_Right);
        break;
    case Qt::Key_A:
        handled = command && m_view.selectAll();
        break;
    case Qt::Key_D:
        handled = command && m_view.duplicateSelection();
        break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        handled = m_view.deleteSelection();
        break;
    default:
        break;
    }
    if (handled) {
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void PoolListView::mousePressEvent(QMouseEvent *event)
{
    // Each press starts from a clean state, so a press outside a name or with another button
    // cannot inherit an earlier armed one.
    m_namePress.reset();
    m_pressedID.clear();
    if (event->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (const auto *row = static_cast<PoolRowModel *>(model())->row(index.row())) {
            const PoolColumnsLayout layout{
                m_view.m_columns, m_view.m_typeWidth, m_view.m_timeWidth, DocumentTreeLogic::nameMinimum(row->depth)};
            const PoolRowGeometry geometry
                = PoolRowGeometry::row(visualRect(index), row->depth, m_view.m_flatPool, layout);
            if (geometry.name.contains(event->position())) {
                m_namePress = event->position();
                m_pressedID = row->node.id;
            }
        }
    }
    // The base class gets the press even when a drag was armed, since selection comes from there.
    QListView::mousePressEvent(event);
}

void PoolListView::mouseMoveEvent(QMouseEvent *event)
{
    // While a press is armed, moves below the threshold are swallowed too; otherwise QListView
    // would start changing the selection under the pointer before the drag begins.
    if (m_namePress && event->buttons().testFlag(Qt::LeftButton)) {
        if (beyondThreshold(*m_namePress, event->position())) {
            // The id is copied and the press disarmed before the call, so a mouse event handled
            // while the drag runs cannot start a second one.
            const QString id = m_pressedID;
            m_namePress.reset();
            m_pressedID.clear();
            m_view.startRowDrag(id);
        }
        return;
    }
    QListView::mouseMoveEvent(event);
}

void PoolListView::mouseReleaseEvent(QMouseEvent *event)
{
    m_namePress.reset();
    m_pressedID.clear();
    QListView::mouseReleaseEvent(event);
}

void PoolListView::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    const auto *row = static_cast<PoolRowModel *>(model())->row(index.row());
    if (row == nullptr) {
        event->ignore();
        return;
    }
    event->accept();
    m_view.showContextMenu(row->node.id, event->globalPos());
}

void PoolListView::dragEnterEvent(QDragEnterEvent *event)
{
    // Files are tested before text, so a payload carrying both counts as files. The same order
    // holds in dragMoveEvent and dropEvent.
    if (!localFiles(*event->mimeData()).isEmpty()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    dragAt(event);
    // A row drag always enters over the dragged row: a refused entry would keep every later move
    // from the list, so the list takes the drag and refuses only a drop onto the row itself.
    event->accept();
}

void PoolListView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!localFiles(*event->mimeData()).isEmpty()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    dragAt(event);
}

void PoolListView::dragAt(QDropEvent *event)
{
    const QPoint position = event->position().toPoint();
    const QModelIndex index = indexAt(position);
    const auto *row = static_cast<PoolRowModel *>(model())->row(index.row());
    if (row == nullptr) {
        leaveArea();
        event->ignore();
        return;
    }
    const QString id = row->node.id;
    const QRect rect = visualRect(index);
    // The view gets the height within the row, not within the list: with the row's top at 40 and
    // the pointer at 46, y is 6.
    const double y = event->position().y() - rect.top();
    const bool newArea = !m_area || *m_area != id;
    // Entering a row always records the hover, also over the dragged row itself.
    if (newArea) {
        // The old row is left before the new one is recorded, because leaveArea reports whatever
        // m_area holds and then empties it.
        leaveArea();
        m_area = id;
        m_view.dragOverRow(id, y, rect.height());
    }
    // Over the dragged row itself the move is refused, which rules out a drop there; m_area still
    // names the row, so leaving it is reported as usual.
    const std::optional<QString> &dragged = PoolDragSession::draggedID;
    if (dragged && *dragged == id) {
        event->ignore();
        return;
    }
    // On entry this position was already reported above; only later moves within the same row
    // report again, which lets the placement follow the pointer.
    if (!newArea)
        m_view.dragOverRow(id, y, rect.height());
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void PoolListView::leaveArea()
{
    if (!m_area)
        return;
    // Copied and emptied before the call, so each entry is reported as left at most once, even if
    // the view comes back here during it.
    const QString area = *m_area;
    m_area.reset();
    m_view.dragLeftRow(area);
}

void PoolListView::dragLeaveEvent(QDragLeaveEvent *event)
{
    leaveArea();
    event->accept();
}

void PoolListView::dropEvent(QDropEvent *event)
{
    m_area.reset();
    const QStringList files = localFiles(*event->mimeData());
    if (!files.isEmpty()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        m_view.dropFiles(files);
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    const auto *row = static_cast<PoolRowModel *>(model())->row(index.row());
    if (row == nullptr || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    // Checked again at the drop, so the dragged row never reaches dropTextOnRow as its own target.
    if (const std::optional<QString> &dragged = PoolDragSession::draggedID; dragged && *dragged == row->node.id) {
        event->ignore();
        return;
    }
    const QRect rect = visualRect(index);
    event->setDropAction(Qt::MoveAction);
    event->accept();
    m_view.dropTextOnRow(event->mimeData()->text(), row->node.id, event->position().y() - rect.top(), rect.height());
}

void PoolListView::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    // The space below the rows has the rows' background too; the rows draw their own.
    QRect below = event->rect();
    // QRect's bottom is its last pixel row: a last row at 100 with height 20 ends at 119, and the
    // fill starts at 120. When the rows reach past the exposed area the rectangle turns out empty
    // and nothing is filled.
    if (const int count = model()->rowCount(); count > 0)
        below.setTop(std::max(below.top(), visualRect(model()->index(count - 1, 0)).bottom() + 1));
    if (!below.isEmpty()) {
        // This painter ends with the block, before paintIndicator opens its own; two painters must
        // not be active on the viewport at once.
        QPainter painter(viewport());
        m_view.m_backdrop.paint(painter, below, viewport()->size(), false, palette().color(QPalette::Base),
            m_view.m_inputs.selectionColour);
    }
    paintIndicator();
}

void PoolListView::paintIndicator()
{
    const std::optional<PoolDropTarget> &target = m_view.m_dropIndicator.target;
    if (!target)
        return;
    const int index = static_cast<PoolRowModel *>(model())->indexOf(target->id);
    // The target is kept by id, and that row may no longer be among the shown ones; then nothing
    // is drawn.
    if (index < 0)
        return;
    const QModelIndex modelIndex = model()->index(index, 0);
    const QRectF cell = visualRect(modelIndex);
    if (cell.isEmpty())
        return;
    QPainter painter(viewport());
    const QColor colour = m_view.m_inputs.selectionColour;
    switch (target->placement) {
    case PoolReorderPlacement::before:
        // The bar straddles the row's top edge: a top of 40 gives 39 to 41.
        painter.fillRect(QRectF(cell.left(), cell.top() - 1, cell.width(), 2), colour);
        break;
    case PoolReorderPlacement::after:
        painter.fillRect(QRectF(cell.left(), cell.bottom() + 1 - 1, cell.width(), 2), colour);
        break;
    case PoolReorderPlacement::into: {
        const auto *row = static_cast<PoolRowModel *>(model())->row(index);
        const PoolColumnsLayout layout{
            m_view.m_columns, m_view.m_typeWidth, m_view.m_timeWidth, DocumentTreeLogic::nameMinimum(row->depth)};
        QRectF content = PoolRowGeometry::row(cell, row->depth, m_view.m_flatPool, layout).content;
        // A row with a disclosure is outlined from the chevron's space on, not just from its
        // content. The outline then grows by 4 at the sides and 1 above and below.
        if (PoolRowGeometry::row(cell, row->depth, m_view.m_flatPool, layout).disclosure)
            content.setLeft(content.left() - PoolRowGeometry::disclosureWidth);
        const QRectF outline = content.adjusted(-4, -1, 4, 1);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(colour, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(outline, 4, 4);
        break;
    }
    }
}
