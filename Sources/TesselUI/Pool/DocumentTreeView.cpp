/*
 * Connects the pool list's widgets to one set of view state and to the host's callbacks. New
 * inputs are compared with the last ones; a changed revision remeasures the columns and rebuilds
 * the rows, anything less just reapplies the selection. Gestures change the selected or expanded
 * ids first, then bring the item view into line and report to the host. Selection therefore lives
 * in `m_selectedIDs`, which can hold ids without a visible row, and the item view's own selection
 * is a projection of it. Drops are reported on a later turn of the event loop.
 */
#include "Pool/DocumentTreeView.h"

#include "Controls/TesselHorizontalDivider.h"
#include "Input/FirstResponderGuard.h"
#include "Menus/NativeMenuPresenter.h"
#include "Pool/PoolColumnSwitches.h"
#include "Pool/PoolContextMenu.h"
#include "Pool/PoolDragTracker.h"
#include "Pool/PoolListHeader.h"
#include "Pool/PoolListView.h"
#include "Pool/PoolRowDelegate.h"
#include "Pool/PoolRowModel.h"
#include "Text/TesselFont.h"
#include "Text/TesselFontScope.h"
#include "Texture/TesselAppearanceSettings.h"
#include "Texture/TesselNoiseTexture.h"

#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtCore/QSignalBlocker>
#include <QtCore/QTimer>
#include <QtGui/QCursor>
#include <QtGui/QDrag>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace {

// Searches depth first and answers a pointer into the given nodes, which holds only as long as
// that list is left unchanged.
template <class List> const TesselNode *findNode(const List &nodes, const QString &id)
{
    for (const TesselNode &node : nodes) {
        if (node.id == id)
            return &node;
        if (const TesselNode *found = findNode(node.children, id))
            return found;
    }
    return nullptr;
}

QString sortTitle(DocumentTreeLogic::SortKey key)
{
    switch (key) {
    case DocumentTreeLogic::SortKey::type:
        return QStringLiteral("Type");
    case DocumentTreeLogic::SortKey::name:
        return QStringLiteral("Name");
    case DocumentTreeLogic::SortKey::start:
        return QStringLiteral("Start");
    case DocumentTreeLogic::SortKey::duration:
        break;
    }
    return QStringLiteral("Duration");
}

} // namespace

// The callbacks start as an empty set rather than a null pointer, so they can be read before the
// first `setInputs`.
DocumentTreeView::DocumentTreeView(QWidget *parent)
    : QWidget(parent)
    , m_callbacks(std::make_shared<DocumentTreeCallbacks>())
{
    setObjectName(QStringLiteral("documentTreeView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new PoolListHeader(*this, this);
    layout->addWidget(m_header);
    layout->addWidget(new TesselHorizontalDivider(this));
    m_list = new PoolListView(*this, this);
    m_model = new PoolRowModel(this);
    // The model is given the address of `m_rows`, so that member has to be handed over again
    // whenever its content is replaced, as `rebuildRows` does.
    m_model->setRows(&m_rows);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new PoolRowDelegate(*this, m_list));
    layout->addWidget(m_list, 1);
    tesselNoiseTexture(m_header);
    // The rows draw the grain themselves, under their text (`PoolBackdrop`).
    TesselAppearanceSettings &appearance = TesselAppearanceSettings::shared();
    connect(&appearance, &TesselAppearanceSettings::backgroundTextureEnabledChanged, m_list->viewport(),
        qOverload<>(&QWidget::update));
    connect(&appearance, &TesselAppearanceSettings::backgroundTextureOpacityChanged, m_list->viewport(),
        qOverload<>(&QWidget::update));

    m_columns = PoolColumnSwitches::shared().columns();
    connect(&PoolColumnSwitches::shared(), &PoolColumnSwitches::changed, this, &DocumentTreeView::followColumns);
    // Connected after `setModel`, because the view gets its selection model there.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &DocumentTreeView::takeSelectionFromView);
    connect(m_list, &QAbstractItemView::doubleClicked, this, &DocumentTreeView::doubleClick);
}

DocumentTreeView::~DocumentTreeView() = default;

void DocumentTreeView::setInputs(const DocumentTreeInputs &inputs, DocumentTreeCallbacks callbacks)
{
    m_callbacks = std::make_shared<const DocumentTreeCallbacks>(std::move(callbacks));
    // These three are worked out before `m_inputs` is overwritten below; afterwards there would be
    // nothing left to compare with.
    const bool first = !m_hasInputs;
    const bool treeChanged = first || inputs.treeRevision != m_inputs.treeRevision;
    const bool redraw = first || !inputs.drawsLike(m_inputs);
    // The roots are always kept: a node can change what is outside its equality (its mute state).
    m_inputs = inputs;
    m_hasInputs = true;
    if (first) {
        // The expansion is taken from the host this once; from here on it belongs to the view.
        m_expandedIDs = inputs.expandedIDs;
        m_selectedIDs = inputs.selectedIDs;
        m_externalSelectedIDs = inputs.selectedIDs;
    } else if (inputs.selectedIDs != m_externalSelectedIDs) {
        // The new selection is compared with the host's last one, not with the view's. If the host
        // sent {A} and the user then chose {B}, another {A} leaves {B} alone, while {C} replaces
        // it.
        m_externalSelectedIDs = inputs.selectedIDs;
        // When the host merely echoes a choice made here, both sets are equal and no callback
        // answers it, which ends the exchange.
        if (inputs.selectedIDs != m_selectedIDs) {
            m_selectedIDs = inputs.selectedIDs;
            if (m_callbacks->onSelectionChange)
                m_callbacks->onSelectionChange(m_selectedIDs);
        }
    }
    if (treeChanged) {
        remeasure();
        rebuildRows();
    } else {
        // `rebuildRows` applies the selection itself, so this is needed only when the rows stay.
        applySelectionToView();
    }
    if (redraw) {
        m_list->viewport()->update();
        m_header->update();
    }
}

void DocumentTreeView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window's font adjustment sizes the cells and their measured widths.
    TesselFontScope *scope = TesselFontScope::of(this);
    // The scope is looked up at each show; returning here when it is the same one keeps the
    // connections from doubling.
    if (scope == m_followedScope)
        return;
    if (m_followedScope != nullptr)
        disconnect(m_followedScope, nullptr, this, nullptr);
    m_followedScope = scope;
    if (scope == nullptr) {
        followFontAdjustment(0);
        return;
    }
    connect(scope, &TesselFontScope::changed, this, &DocumentTreeView::followFontAdjustment);
    // The pointer is cleared with its object, so a later show does not try to disconnect from a
    // destroyed scope.
    connect(scope, &QObject::destroyed, this, [this] { m_followedScope = nullptr; });
    // The signal covers later changes; the adjustment in force now has to be fetched.
    followFontAdjustment(scope->adjustment());
}

void DocumentTreeView::remeasure()
{
    // Drops the flattened list of the previous roots; `allNodes` makes a new one when next asked.
    m_allNodes.reset();
    m_topLevelIDs.clear();
    for (const TesselNode &root : std::as_const(m_inputs.roots))
        m_topLevelIDs.insert(root.id);
    // A node with a child lies under a top-level node with a child.
    m_flatPool = DocumentTreeLogic::isFlatPool(m_inputs.roots);
    m_typeWidth = PoolColumnWidths::typeColumnWidth(m_widthCache, m_inputs.roots, m_fontAdjustment);
    m_timeWidth = PoolColumnWidths::timeColumnWidth(m_widthCache, m_inputs.roots, m_fontAdjustment);
}

const QList<TesselNode> &DocumentTreeView::allNodes() const
{
    // The reference stays good until `remeasure` resets the cache, so anything that outlives the
    // call needs a copy.
    if (!m_allNodes)
        m_allNodes = DocumentTreeLogic::allNodes(m_inputs.roots);
    return *m_allNodes;
}

void DocumentTreeView::rebuildRows()
{
    // Sorting works on a copy made at each rebuild, and `m_inputs.roots` keeps the host's order.
    const QList<TesselNode> top = m_sortKey
        ? DocumentTreeLogic::sorted(m_inputs.roots, *m_sortKey, m_sortAscending, m_inputs.compareText)
        : m_inputs.roots;
    m_rows = DocumentTreeLogic::visibleRows(top, m_expandedIDs);
    ++m_rowModelBuilds;
    {
        // Whatever the selection model signals while the rows are swapped must not reach
        // `takeSelectionFromView`, which would take it for a user's choice.
        const QSignalBlocker blocker(m_list->selectionModel());
        m_model->setRows(&m_rows);
    }
    applySelectionToView();
    m_header->update();
}

void DocumentTreeView::applySelectionToView()
{
    QItemSelection selection;
    // Selected ids without a row are passed over here but remain in `m_selectedIDs`, so they show
    // as selected again once their branch opens.
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_selectedIDs.contains(m_rows.at(i).node.id)) {
            const QModelIndex index = m_model->index(i, 0);
            selection.select(index, index);
        }
    m_applyingSelection = true;
    {
        const QSignalBlocker blocker(m_list->selectionModel());
        m_list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    m_applyingSelection = false;
    // With the signals blocked the item view does not learn of the change, so the repaint is asked
    // for here.
    m_list->viewport()->update();
}

void DocumentTreeView::takeSelectionFromView()
{
    if (m_applyingSelection)
        return;
    QSet<QString> visible;
    QSet<QString> shown;
    for (const VisibleRow &row : std::as_const(m_rows))
        shown.insert(row.node.id);
    for (const QModelIndex &index : m_list->selectionModel()->selectedIndexes())
        if (const VisibleRow *row = m_model->row(index.row()))
            visible.insert(row->node.id);
    // A Ctrl- or Shift-click extends the selection: what it holds out of sight stays in it.
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    // With A and a hidden X selected, a plain click on B gives {B}, while a Ctrl-click on B gives
    // {A, B, X}.
    if (modifiers & (Qt::ControlModifier | Qt::ShiftModifier))
        for (const QString &id : std::as_const(m_selectedIDs))
            if (!shown.contains(id))
                visible.insert(id);
    if (visible == m_selectedIDs)
        return;
    m_selectedIDs = visible;
    m_list->viewport()->update();
    if (m_callbacks->onSelectionChange)
        m_callbacks->onSelectionChange(m_selectedIDs);
}

void DocumentTreeView::setSelection(const QSet<QString> &ids)
{
    if (ids == m_selectedIDs)
        return;
    // Stored before the callback runs, so a host that calls `setInputs` from inside it with the
    // same ids finds nothing to change.
    m_selectedIDs = ids;
    applySelectionToView();
    if (m_callbacks->onSelectionChange)
        m_callbacks->onSelectionChange(m_selectedIDs);
}

void DocumentTreeView::setExpanded(const QSet<QString> &ids)
{
    if (ids == m_expandedIDs)
        return;
    m_expandedIDs = ids;
    rebuildRows();
}

void DocumentTreeView::followColumns()
{
    const PoolColumns columns = PoolColumnSwitches::shared().columns();
    if (columns == m_columns)
        return;
    m_columns = columns;
    m_header->update();
    m_list->viewport()->update();
}

void DocumentTreeView::followFontAdjustment(int adjustment)
{
    if (adjustment == m_fontAdjustment)
        return;
    m_fontAdjustment = adjustment;
    // Before the first inputs there is nothing to measure; the first `setInputs` remeasures with
    // the adjustment stored here.
    if (m_hasInputs)
        remeasure();
    m_header->update();
    m_list->viewport()->update();
}

void DocumentTreeView::pressHeaderCell(SortKey key)
{
    // Three presses on Name give ascending, descending, ascending: there is no way back to the
    // unsorted order. A press on another column starts ascending again.
    if (m_sortKey == key) {
        m_sortAscending = !m_sortAscending;
    } else {
        m_sortKey = key;
        m_sortAscending = true;
    }
    rebuildRows();
}

QString DocumentTreeView::headerTooltip(SortKey key) const
{
    const QString title = sortTitle(key);
    // An unset sort key equals no column, so an unsorted list gives the short tip for each of
    // them.
    if (m_sortKey != key)
        return QStringLiteral("Sort by ") + title;
    return QStringLiteral("Sort by ") + title + QStringLiteral(" (")
        + (m_sortAscending ? QStringLiteral("ascending") : QStringLiteral("descending"))
        + QStringLiteral(" \u2014 click to reverse)");
}

bool DocumentTreeView::arrowKey(bool right)
{
    // False leaves the key to others, such as the text field being edited; true below means it was
    // taken, even when nothing changed.
    if (FirstResponderGuard::aTextFieldElsewhereHasRealFocus() || m_selectedIDs.isEmpty())
        return false;
    const DocumentTreeLogic::ArrowKeyResult result
        = DocumentTreeLogic::arrowKey(right, m_selectedIDs, m_rows, m_expandedIDs);
    // Compared before the member is overwritten on the next line.
    const bool expansionChanged = result.expanded != m_expandedIDs;
    m_expandedIDs = result.expanded;
    if (result.select && *result.select != m_selectedIDs) {
        m_selectedIDs = *result.select;
        if (m_callbacks->onSelectionChange)
            m_callbacks->onSelectionChange(m_selectedIDs);
        // The rows are unchanged here, so the selection alone is applied; otherwise the rebuild
        // below does it along with the rows.
        if (!expansionChanged)
            applySelectionToView();
    }
    if (expansionChanged)
        rebuildRows();
    return true;
}

bool DocumentTreeView::selectAll()
{
    if (FirstResponderGuard::aTextFieldElsewhereHasRealFocus())
        return false;
    QSet<QString> all;
    // Goes over the whole forest rather than the rows, so nodes in collapsed branches are selected
    // too.
    for (const TesselNode &node : allNodes())
        all.insert(node.id);
    setSelection(all);
    return true;
}

bool DocumentTreeView::duplicateSelection()
{
    if (FirstResponderGuard::aTextFieldElsewhereHasRealFocus() || m_selectedIDs.isEmpty())
        return false;
    // The key counts as taken even if the host offers no duplication.
    if (m_callbacks->onDuplicateRequested)
        m_callbacks->onDuplicateRequested(m_selectedIDs);
    return true;
}

bool DocumentTreeView::deleteSelection()
{
    if (FirstResponderGuard::aTextFieldElsewhereHasRealFocus())
        return false;
    // Unlike duplication, an empty selection still takes the key; it just asks for nothing.
    if (!m_selectedIDs.isEmpty() && m_callbacks->onDeleteRequested)
        m_callbacks->onDeleteRequested(m_selectedIDs);
    return true;
}

void DocumentTreeView::doubleClick()
{
    // Acts on the selection, not on the clicked index, and therefore needs exactly one selected
    // id.
    if (m_selectedIDs.size() != 1)
        return;
    const QString id = *m_selectedIDs.cbegin();
    // Each callback is tested before use, since calling an empty `std::function` throws.
    if (m_callbacks->canEditFFT && m_callbacks->canEditFFT(id) && m_callbacks->onEditFFT)
        m_callbacks->onEditFFT(id);
}

void DocumentTreeView::toggleDisclosure(const QString &id, bool subtree)
{
    const std::optional<TesselNode> found = node(id);
    if (!found)
        return;
    setExpanded(DocumentTreeLogic::disclosureClick(*found, subtree, m_expandedIDs));
}

std::optional<TesselNode> DocumentTreeView::node(const QString &id) const
{
    // A copy is returned because the next `setInputs` replaces the roots a pointer would lead
    // into.
    if (const TesselNode *found = findNode(m_inputs.roots, id))
        return *found;
    return std::nullopt;
}

MenuEntries DocumentTreeView::buildContextMenu(const QString &nodeID) const
{
    const std::optional<TesselNode> clicked = node(nodeID);
    if (!clicked)
        return {};
    PoolContextMenu::State state;
    state.node = *clicked;
    state.selectedIDs = m_selectedIDs;
    state.allNodes = allNodes();
    state.topLevelIDs = m_topLevelIDs;
    state.audioFileCandidates = m_inputs.audioFileCandidates;
    state.videoFileCandidates = m_inputs.videoFileCandidates;
    state.automationLinkCandidates = m_inputs.automationLinkCandidates;
    const QPointer<const DocumentTreeView> self(this);
    const QSet<QString> builtSelection = m_selectedIDs;
    const QList<TesselNode> builtNodes = allNodes();
    // The menu can outlast this state: the two functions read the live view when called, and fall
    // back on the copies made at build time if the view is gone by then.
    state.currentSelection = [self, builtSelection] { return self ? self->m_selectedIDs : builtSelection; };
    state.currentAllNodes = [self, builtNodes] { return self ? self->allNodes() : builtNodes; };
    state.dialogParent = const_cast<DocumentTreeView *>(this);
    return PoolContextMenu::build(state, m_callbacks);
}

MenuEntries DocumentTreeView::buildColumnMenu() const
{
    using Column = PoolColumnSwitches::Column;
    MenuEntries entries;
    PoolColumnSwitches &switches = PoolColumnSwitches::shared();
    const std::pair<Column, QString> items[] = {{Column::type, QStringLiteral("Type")},
        {Column::start, QStringLiteral("Start")}, {Column::duration, QStringLiteral("Duration")}};
    for (const auto &[column, title] : items) {
        // A plain copy for the lambda to hold, as `column` refers into the local array, which is
        // gone when the item is chosen.
        const Column which = column;
        entries.append(MenuEntry::item(
            title, [which] { PoolColumnSwitches::shared().toggle(which); }, switches.isShown(column)));
    }
    return entries;
}

void DocumentTreeView::runMenu(const MenuEntries &entries, const QString &title, const QPoint &globalPosition)
{
    // An id that is no longer in the tree gives no entries, and then no menu opens.
    if (entries.isEmpty())
        return;
    QMenu *menu = NativeMenuPresenter::makeMenu(entries, this);
    menu->setTitle(title);
    // `popup` returns while the menu is still open, so the menu has to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (m_menuExecutor)
        m_menuExecutor(*menu, globalPosition);
    else
        menu->popup(globalPosition);
}

void DocumentTreeView::showContextMenu(const QString &nodeID, const QPoint &globalPosition)
{
    runMenu(buildContextMenu(nodeID), QStringLiteral("Pool Row"), globalPosition);
}

void DocumentTreeView::showColumnMenu(const QPoint &globalPosition)
{
    runMenu(buildColumnMenu(), QStringLiteral("Columns"), globalPosition);
}

// MARK: Drags and drops

Qt::DropAction DocumentTreeView::startRowDrag(const QString &id)
{
    const std::optional<TesselNode> dragged = node(id);
    if (!dragged)
        return Qt::IgnoreAction;
    auto *mime = new QMimeData;
    mime->setText(id);
    mime->setData(QString::fromLatin1(PoolListView::nodeMimeType), id.toUtf8());
    QDrag drag(m_list);
    // The drag takes ownership of the mime data.
    drag.setMimeData(mime);
    // The name at 11 pt in the label colour, on nothing.
    QFont font = QApplication::font();
    font.setPixelSize(11);
    const QFontMetricsF metrics(font);
    // Rounded up so the last fraction of a pixel is not cut off: a name 41.2 wide gets 42 pixels.
    const QSize size(static_cast<int>(std::ceil(metrics.horizontalAdvance(dragged->name))),
        static_cast<int>(std::ceil(metrics.height())));
    // An empty name has no width, and a pixmap without area cannot be painted on; the drag then
    // goes without a picture.
    if (!size.isEmpty()) {
        QPixmap image(size);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRectF(QPointF(0, 0), QSizeF(size)), Qt::AlignLeft | Qt::AlignTop, dragged->name);
        painter.end();
        drag.setPixmap(image);
    }
    // Set before the drag runs, because `intoAllowed` reads it for each row the drag passes over.
    PoolDragSession::draggedID = id;
    QTimer reporter;
    // Reports the pointer's place about 60 times a second (1000 / 16 = 62.5) for as long as the
    // drag lets timers fire.
    reporter.setInterval(16);
    const auto windowUnder = [](const QPoint &point) -> QWidget * { return QApplication::topLevelAt(point); };
    connect(&reporter, &QTimer::timeout, this, [id, windowUnder] {
        const QPoint point = QCursor::pos();
        PoolDragTracker::shared().moved(id, point, windowUnder(point));
    });
    reporter.start();
    const Qt::DropAction result = m_dragExecutor ? m_dragExecutor(drag) : drag.exec(Qt::MoveAction, Qt::MoveAction);
    // Stopped before the final report, so no `moved` can follow `ended`.
    reporter.stop();
    const QPoint point = QCursor::pos();
    PoolDragTracker::shared().ended(id, point, windowUnder(point), result != Qt::IgnoreAction);
    // An id that another drag has put there meanwhile is left alone.
    if (PoolDragSession::draggedID == id)
        PoolDragSession::draggedID.reset();
    return result;
}

bool DocumentTreeView::intoAllowed(const QString &targetID) const
{
    const std::optional<QString> &dragged = PoolDragSession::draggedID;
    // Without a drag started by a pool row, or without the host's `canDropInto`, dropping into a
    // row is not offered.
    return dragged && m_callbacks->canDropInto && m_callbacks->canDropInto(*dragged, targetID);
}

void DocumentTreeView::dragOverRow(const QString &id, double y, double rowHeight)
{
    const PoolDropTarget target{id, PoolReorderZones::placement(y, rowHeight, intoAllowed(id))};
    const std::optional<PoolDropTarget> before = m_dropIndicator.target;
    m_dropIndicator.hover(target);
    // Drag moves arrive in quick succession; the list repaints only when the target differs from
    // the one before.
    if (before != m_dropIndicator.target)
        m_list->viewport()->update();
}

void DocumentTreeView::dragLeftRow(const QString &id)
{
    if (!m_dropIndicator.exit(id)) {
        m_list->viewport()->update();
        return;
    }
    // The generation of this moment goes along with the timer, so that `clearIfStill` can tell
    // whether the indicator has moved on during the 200 ms. With `this` as context the timer
    // lapses if the view is destroyed.
    const qint64 generation = m_dropIndicator.generation;
    QTimer::singleShot(indicatorClearMilliseconds, this, [this, generation] {
        m_dropIndicator.clearIfStill(generation);
        m_list->viewport()->update();
    });
}

void DocumentTreeView::dropTextOnRow(const QString &text, const QString &id, double y, double rowHeight)
{
    // Worked out now, not in the deferred call: `startRowDrag` resets the dragged id once the drag
    // ends, and `intoAllowed` would then answer false.
    const PoolReorderPlacement placement = PoolReorderZones::placement(y, rowHeight, intoAllowed(id));
    m_dropIndicator.clear();
    m_list->viewport()->update();
    // Keeps the callbacks of the moment of the drop alive, even if `setInputs` replaces them
    // before the next turn.
    const std::shared_ptr<const DocumentTreeCallbacks> callbacks = m_callbacks;
    // The host may answer with new inputs that rebuild the rows, so it is called after the drop
    // event has been dealt with.
    QTimer::singleShot(0, this, [callbacks, text, id, placement] {
        if (callbacks->onReorder)
            callbacks->onReorder(text, id, placement);
    });
}

void DocumentTreeView::dropFiles(const QStringList &paths)
{
    m_dropIndicator.clear();
    m_list->viewport()->update();
    const std::shared_ptr<const DocumentTreeCallbacks> callbacks = m_callbacks;
    // Deferred for the same reason as a reorder, with the paths copied into the lambda.
    QTimer::singleShot(0, this, [callbacks, paths] {
        if (callbacks->onDropFiles)
            callbacks->onDropFiles(paths);
    });
}
