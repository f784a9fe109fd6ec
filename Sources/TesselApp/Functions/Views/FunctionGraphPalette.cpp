/*
 * Fills a tree with draggable rows and turns clicks, double-clicks and key choices on saved graphs
 * into one signal. Two pieces of state decide whether a selection change counts as a choice: a
 * flag set while the code itself alters rows or selection, and the row under a current mouse
 * press. A press holds the report back until it ends as a click or becomes a drag. Either way the
 * selection then returns to the graph last passed to showCurrent, so the owner must call that when
 * another graph opens.
 */
#include "TesselApp/Functions/Views/FunctionGraphPalette.h"

#include "TesselApp/Functions/FunctionCatalog.h"

#include <Controls/TesselKitColours.h>
#include <Controls/TesselSymbolButton.h>
#include <Controls/TesselTooltips.h>

#include <QtCore/QMimeData>
#include <QtGui/QDrag>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QHeaderView>

FunctionGraphPalette::FunctionGraphPalette(QWidget *parent)
    : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("graphPalette"));
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(8);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    QFont rows = font();
    rows.setPixelSize(11);
    setFont(rows);
    // This path serves the keyboard, since a mouse press sets m_pressed before the selection
    // changes.
    QObject::connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
        // A press may start a drag of the row: only its click (a release without a drag) opens it.
        if (m_showing || m_pressed)
            return;
        // The row newly selected, beside the open graph's row that may still be selected.
        for (const QTreeWidgetItem *chosen : selectedItems())
            if (const QVariant id = chosen->data(0, graphIDRole); id.isValid() && id.toString() != m_current) {
                // Leave the loop at once: a receiver may refill the tree, which deletes the rows
                // still listed here.
                emit graphChosen(id.toString());
                return;
            }
    });
    // Runs inside the base class's release handling. A click on the open graph's row is not
    // reported.
    QObject::connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        if (item && item->data(0, graphIDRole).isValid() && item->data(0, graphIDRole).toString() != m_current)
            emit graphChosen(item->data(0, graphIDRole).toString());
    });
    // Unlike a click, a double-click is reported for the open graph too, so a receiver must accept
    // the id it already shows.
    QObject::connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        if (item && item->data(0, graphIDRole).isValid())
            emit graphChosen(item->data(0, graphIDRole).toString());
    });
}

// Rebuilds all rows and leaves none selected. m_current is kept, so showCurrent or the end of the
// next press can select the open graph again.
void FunctionGraphPalette::setContents(const QList<SavedFunctionGraph> &graphs, const QStringList &functionNames)
{
    // The old value is put back at the end instead of false, so a nested call can't end the
    // silence of an outer one.
    const bool was = std::exchange(m_showing, true);
    // clear() deletes the rows, so a remembered press would point at a dead item.
    m_pressed = nullptr;
    clear();
    const auto header = [this](const QString &title) {
        auto *item = new QTreeWidgetItem(this, {title});
        item->setFlags(Qt::ItemIsEnabled);
        QFont bold = font();
        bold.setWeight(QFont::DemiBold);
        item->setFont(0, bold);
        item->setForeground(0, TesselKitColours::secondary(palette()));
        item->setExpanded(true);
        return item;
    };
    if (!graphs.isEmpty()) {
        QTreeWidgetItem *section = header(QStringLiteral("Saved Graphs"));
        const QIcon icon(QPixmap::fromImage(TesselSymbolButton::tinted(QStringLiteral("square.stack.3d.up"),
            TesselKitColours::secondary(palette()), QSize(12, 12), devicePixelRatioF())));
        for (const SavedFunctionGraph &graph : graphs) {
            auto *row = new QTreeWidgetItem(section, {graph.name});
            row->setIcon(0, icon);
            row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
            row->setData(0, graphIDRole, graph.id);
            // The prefix tells a graph from a function in the plain text: id "a1" drags as
            // "graph:a1", while a function drags as its bare name.
            row->setData(0, payloadRole, QStringLiteral("graph:") + graph.id);
            if (TesselTooltips::isEnabled())
                row->setToolTip(0,
                    QStringLiteral("Click or double-click to open for editing, or drag onto the canvas to add as a "
                                   "subgraph node"));
        }
    }
    for (const FunctionCatalog::Group &group : FunctionCatalog::groupedMenus(functionNames)) {
        QTreeWidgetItem *section = header(group.first);
        for (const QString &name : group.second) {
            auto *row = new QTreeWidgetItem(section, {name});
            // Selectable, or the view never starts a drag from the row.
            row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
            row->setData(0, payloadRole, name);
            if (TesselTooltips::isEnabled())
                row->setToolTip(0, QStringLiteral("Drag onto the canvas to add a node"));
        }
    }
    // Runs once the rows are in place; the root has no expand arrows to open a section with.
    expandAll();
    m_showing = was;
}

void FunctionGraphPalette::showCurrent(const std::optional<QString> &id)
{
    const bool was = std::exchange(m_showing, true);
    // An empty string stands for no open graph.
    m_current = id.value_or(QString());
    QTreeWidgetItem *row = id ? savedGraphRow(*id) : nullptr;
    if (row)
        setCurrentItem(row);
    else
        clearSelection();
    m_showing = was;
}

// Headers and function rows carry no id, and their missing value reads as an empty string; the
// validity check keeps an empty id from matching them.
QTreeWidgetItem *FunctionGraphPalette::savedGraphRow(const QString &id) const
{
    // The iterator wants a non-const tree, though the walk changes nothing.
    for (QTreeWidgetItemIterator it(const_cast<FunctionGraphPalette *>(this)); *it; ++it)
        if ((*it)->data(0, graphIDRole).toString() == id && (*it)->data(0, graphIDRole).isValid())
            return *it;
    return nullptr;
}

QTreeWidgetItem *FunctionGraphPalette::functionRow(const QString &name) const
{
    for (QTreeWidgetItemIterator it(const_cast<FunctionGraphPalette *>(this)); *it; ++it)
        if (!(*it)->data(0, graphIDRole).isValid() && (*it)->data(0, payloadRole).toString() == name)
            return *it;
    return nullptr;
}

QStringList FunctionGraphPalette::mimeTypes() const
{
    return {QStringLiteral("text/plain")};
}

// The first item with a payload supplies the text, and further items are ignored. A header alone
// gives null. The caller owns the result.
QMimeData *FunctionGraphPalette::mimeData(const QList<QTreeWidgetItem *> &items) const
{
    for (const QTreeWidgetItem *item : items)
        if (item && item->data(0, payloadRole).isValid()) {
            auto *data = new QMimeData;
            data->setText(item->data(0, payloadRole).toString());
            return data;
        }
    return nullptr;
}

void FunctionGraphPalette::mousePressEvent(QMouseEvent *event)
{
    // Set before the base class handles the press, because that changes the selection and the
    // selection handler must already see the press. It is null over empty space.
    m_pressed = itemAt(event->position().toPoint());
    QTreeWidget::mousePressEvent(event);
}

void FunctionGraphPalette::mouseReleaseEvent(QMouseEvent *event)
{
    // The click signal comes from the base class's release, after which the press is over.
    QTreeWidget::mouseReleaseEvent(event);
    m_pressed = nullptr;
    // If a receiver of the click has called showCurrent, this selects the new graph; otherwise the
    // old one.
    restoreCurrent();
}

void FunctionGraphPalette::restoreCurrent()
{
    // Rows selected by a press that opened nothing give the selection back to the open graph.
    if (m_current.isEmpty() || savedGraphRow(m_current) == nullptr) {
        const bool was = std::exchange(m_showing, true);
        clearSelection();
        m_showing = was;
        return;
    }
    showCurrent(m_current);
}

void FunctionGraphPalette::startDrag(Qt::DropActions)
{
    // The pressed row is dragged, whatever the selection.
    if (!m_pressed)
        return;
    QMimeData *data = mimeData({m_pressed});
    if (!data)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    // Blocks in its own event loop until the drop or cancel. The press is then ended here in the
    // same way as on a release.
    drag->exec(Qt::CopyAction);
    m_pressed = nullptr;
    restoreCurrent();
}
