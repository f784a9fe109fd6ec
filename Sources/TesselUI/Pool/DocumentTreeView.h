#pragma once

#include "Pool/DocumentTreeInputs.h"
#include "Pool/DocumentTreeLogic.h"
#include "Pool/PoolBackdrop.h"
#include "Pool/PoolColumnWidths.h"
#include "Pool/PoolColumnsLayout.h"
#include "Pool/PoolDropIndicator.h"
#include "Values/MenuEntry.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>

class PoolListHeader;
class PoolListView;
class PoolRowModel;
class QDrag;
class QMenu;

/// The pool list: the document's object tree as an indented, collapsible list under a header of
/// sortable columns. It keeps only view state (selection, expansion, sort, drop indicator, column
/// widths) and turns gestures and keys into callbacks; the host applies each edit and hands back new
/// snapshots with a new revision.
class DocumentTreeView : public QWidget
{
    Q_OBJECT

public:
    using SortKey = DocumentTreeLogic::SortKey;
    using VisibleRow = DocumentTreeLogic::VisibleRow;
    /// Runs a drag and answers its result; the default calls `QDrag::exec` (tests put in their own).
    using DragExecutor = std::function<Qt::DropAction(QDrag &drag)>;
    /// Shows a built menu at a global position; the default runs it modally.
    using MenuExecutor = std::function<void(QMenu &menu, const QPoint &globalPosition)>;

    explicit DocumentTreeView(QWidget *parent = nullptr);
    ~DocumentTreeView() override;

    /// The callbacks are always replaced; the rows are rebuilt only when the revision changed.
    void setInputs(const DocumentTreeInputs &inputs, DocumentTreeCallbacks callbacks);
    const DocumentTreeInputs &inputs() const { return m_inputs; }
    /// The host's callbacks of the last inputs.
    const DocumentTreeCallbacks &callbacks() const { return *m_callbacks; }

    // View state.
    const QSet<QString> &selectedIDs() const { return m_selectedIDs; }
    const QSet<QString> &expandedIDs() const { return m_expandedIDs; }
    std::optional<SortKey> sortKey() const { return m_sortKey; }
    bool sortAscending() const { return m_sortAscending; }
    const QList<VisibleRow> &rows() const { return m_rows; }
    const PoolDropIndicator &dropIndicator() const { return m_dropIndicator; }
    const ColumnWidthCache &widthCache() const { return m_widthCache; }
    double typeWidth() const { return m_typeWidth; }
    double timeWidth() const { return m_timeWidth; }
    bool isFlatPool() const { return m_flatPool; }
    PoolColumns columns() const { return m_columns; }
    int fontAdjustment() const { return m_fontAdjustment; }
    /// How often the row model was rebuilt.
    int rowModelBuilds() const { return m_rowModelBuilds; }
    const PoolBackdrop &backdrop() const { return m_backdrop; }

    PoolListView *listView() const { return m_list; }
    PoolListHeader *header() const { return m_header; }

    // What the gestures do, callable directly.
    void setSelection(const QSet<QString> &ids);
    void setExpanded(const QSet<QString> &ids);
    /// A header press: sorts ascending by the key, or reverses the direction when already sorted by it.
    void pressHeaderCell(SortKey key);
    /// The arrow rule; answers whether the key was taken.
    bool arrowKey(bool right);
    bool selectAll();
    bool duplicateSelection();
    bool deleteSelection();
    void doubleClick();
    /// A press on a row's disclosure triangle; with `subtree` (Alt) the whole subtree follows.
    void toggleDisclosure(const QString &id, bool subtree);

    /// The row menu of the node with this id, read from the newest roots.
    MenuEntries buildContextMenu(const QString &nodeID) const;
    /// "Type", "Start", "Duration" with check marks; each toggles its column in every pool list.
    MenuEntries buildColumnMenu() const;
    /// The header cell's tool tip.
    QString headerTooltip(SortKey key) const;
    /// The node of the newest roots with the id.
    std::optional<TesselNode> node(const QString &id) const;

    // Drags and drops.
    void setDragExecutor(DragExecutor executor) { m_dragExecutor = std::move(executor); }
    void setMenuExecutor(MenuExecutor executor) { m_menuExecutor = std::move(executor); }
    /// Starts the drag of a row (the list calls it once a press on a name moved more than 4 pt).
    Qt::DropAction startRowDrag(const QString &id);
    /// A drop area of a row under a drag; `y` is measured from the row's top.
    void dragOverRow(const QString &id, double y, double rowHeight);
    /// The drag left the area of a row; the last one gone clears the indicator 0.2 s later.
    void dragLeftRow(const QString &id);
    /// A text dropped on a row: the indicator clears and `onReorder` follows on the next turn.
    void dropTextOnRow(const QString &text, const QString &id, double y, double rowHeight);
    /// Files dropped anywhere on the list, in the order of the drop.
    void dropFiles(const QStringList &paths);
    /// How long the indicator stays after the drag left the last row.
    static constexpr int indicatorClearMilliseconds = 200;

    void showContextMenu(const QString &nodeID, const QPoint &globalPosition);
    void showColumnMenu(const QPoint &globalPosition);

protected:
    void showEvent(QShowEvent *event) override;

private:
    friend class PoolListView;
    friend class PoolRowDelegate;
    friend class PoolListHeader;

    void rebuildRows();
    void remeasure();
    void applySelectionToView();
    void takeSelectionFromView();
    void followColumns();
    void followFontAdjustment(int adjustment);
    bool intoAllowed(const QString &targetID) const;
    void runMenu(const MenuEntries &entries, const QString &title, const QPoint &globalPosition);

    DocumentTreeInputs m_inputs;
    std::shared_ptr<const DocumentTreeCallbacks> m_callbacks;
    bool m_hasInputs = false;
    QSet<QString> m_selectedIDs;
    QSet<QString> m_externalSelectedIDs;
    QSet<QString> m_expandedIDs;
    std::optional<SortKey> m_sortKey;
    bool m_sortAscending = true;
    PoolDropIndicator m_dropIndicator;
    ColumnWidthCache m_widthCache;
    PoolColumns m_columns;
    int m_fontAdjustment = 0;

    /// Every node in pre-order, made on first use after a new revision (the row menu and select-all ask).
    const QList<TesselNode> &allNodes() const;
    mutable std::optional<QList<TesselNode>> m_allNodes;
    QSet<QString> m_topLevelIDs;
    bool m_flatPool = true;
    double m_typeWidth = 40;
    double m_timeWidth = 56;
    QList<VisibleRow> m_rows;
    int m_rowModelBuilds = 0;
    bool m_applyingSelection = false;

    QObject *m_followedScope = nullptr;
    PoolBackdrop m_backdrop;
    DragExecutor m_dragExecutor;
    MenuExecutor m_menuExecutor;

    PoolListHeader *m_header = nullptr;
    PoolListView *m_list = nullptr;
    PoolRowModel *m_model = nullptr;
};
