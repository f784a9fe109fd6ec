/*
 * Shows a document's Csound instruments as a table, one row each, and lets the user edit, select,
 * copy, paste, move and delete them. CsoundPFieldMatrixView passes user actions to m_editing,
 * which works on the current patch, and then queues refresh() to copy the patch's state back into
 * the model, labels and buttons. CsoundHubFollower runs the same refresh when the patch reports a
 * change and hands over another patch when the document changes. The selection is held twice, as
 * ids in m_editing and as rows in the table, and a flag keeps the two from answering each other.
 * FieldDelegate draws the cells and turns typing and clicks on the plus and minus columns into
 * calls on m_editing.
 */
#include "TesselApp/Csound/Views/CsoundPFieldMatrixView.h"

#include "TesselApp/Csound/CsoundDocumentPatch.h"
#include "TesselApp/Csound/CsoundFieldMap.h"
#include "TesselApp/Csound/Views/CsoundHubFollower.h"
#include "TesselApp/Csound/Views/CsoundPFieldTableModel.h"
#include "TesselApp/Csound/Views/CsoundWindowParts.h"
#include "TesselApp/Csound/Views/CsoundWindowUndo.h"

#include <TesselCore/TCUndoManager.h>

#include <Controls/TesselButton.h>
#include <Controls/TesselKitColours.h>
#include <Controls/TesselSymbol.h>
#include <Controls/TesselTooltips.h>
#include <Menus/NativeMenuPresenter.h>
#include <Text/ElidedLabel.h>
#include <Values/MenuEntry.h>
#include <Windows/ShowInFileManager.h>

#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>

namespace {

/// Paints a cell's rounded field and the "+" and "−" buttons; a cell with a key opens a line edit
/// whose every keystroke is written through.
class FieldDelegate : public QStyledItemDelegate
{
public:
    FieldDelegate(CsoundPFieldTableModel &model, PFieldMatrixEditing &editing, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_model(model)
        , m_editing(editing)
    { }

    // Three kinds of cell are drawn: column 0 by the base class in a muted colour, the plus and
    // minus columns as symbols, and the rest as a field box. A cell without a key gets no box,
    // only the selection tint if its row is selected.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int column = index.column();
        if (column == 0) {
            QStyleOptionViewItem secondary = option;
            secondary.palette.setColor(QPalette::Text, TesselKitColours::secondary(option.palette));
            QStyledItemDelegate::paint(painter, secondary, index);
            return;
        }
        // The base class paint is not called for these columns, so the selected row's background
        // has to be filled here. It comes first because everything after it draws on top.
        if (option.state & QStyle::State_Selected)
            painter->fillRect(option.rect, option.palette.color(QPalette::Highlight).lighter(170));
        const bool has = index.data(CsoundPFieldTableModel::hasKeyRole).toBool();
        if (column == m_model.plusColumn() || column == m_model.minusColumn()) {
            // Stepping 8 back from the centre on both axes centres the 16 by 16 box whatever the
            // cell's size.
            const QRectF box(QPointF(option.rect.center()) - QPointF(8, 8), QSizeF(16, 16));
            QColor colour = TesselKitColours::secondary(option.palette);
            // The symbol is still drawn when the role is false, only fainter, so the column does
            // not look empty.
            if (!has)
                colour = TesselKitColours::faded(colour, 0.4);
            TesselSymbol::paint(*painter, box,
                column == m_model.plusColumn() ? QStringLiteral("plus.circle") : QStringLiteral("minus.circle"),
                colour);
            return;
        }
        if (!has)
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // With the table's 28 pixel rows the box is 28 - 3.5 - 3.5 = 21 high. The half pixels put
        // the one pixel outline on pixel centres, which keeps it sharp under antialiasing.
        const QRectF field = QRectF(option.rect).adjusted(2.5, 3.5, -2.5, -3.5);
        painter->setPen(TesselKitColours::faded(option.palette.color(QPalette::WindowText), 0.3));
        painter->setBrush(option.palette.color(QPalette::Base));
        painter->drawRoundedRect(field, 4, 4);
        painter->setPen(option.palette.color(QPalette::Text));
        // The text is inset by 5 on both sides, so the elide width is the field width less 10.
        // Change the two together, or long values are clipped or shortened too early.
        painter->drawText(field.adjusted(5, 0, -5, 0), Qt::AlignVCenter | Qt::AlignLeft,
            option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, int(field.width()) - 10));
        painter->restore();
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        auto *edit = new QLineEdit(parent);
        edit->setObjectName(QStringLiteral("pfieldCellEditor"));
        // The row's id is kept rather than the index, because keystrokes are written back while
        // the editor is open and the index may no longer fit the model by then. The id still names
        // the same instrument if its row moves.
        const QString id = m_model.rowID(index.row());
        const int field = m_model.fieldIndex(index.column());
        PFieldMatrixEditing *editing = &m_editing;
        // A cell opened again is typed into anew: a step of its own.
        editing->endFieldTyping();
        // textEdited fires for the user's typing but not for setText, so the refill in
        // setEditorData does not write back in a loop. The editor is also the connection's
        // context, so the link ends with it.
        QObject::connect(edit, &QLineEdit::textEdited, edit,
            [editing, id, field](const QString &text) { editing->setField(id, field, text); });
        return edit;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // Called again for each write-back: the text typed is already there, so the cursor stays.
        auto *edit = static_cast<QLineEdit *>(editor);
        const QString text = index.data(Qt::EditRole).toString();
        if (edit->text() != text)
            edit->setText(text);
    }

    // Deliberately empty: createEditor has already written each keystroke through, so closing the
    // editor leaves nothing to commit.
    void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override { }

    // Makes the plus and minus columns act as buttons without a widget per cell. Returning true
    // marks the event as handled; other columns keep the base class behaviour.
    bool editorEvent(
        QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index) override
    {
        const int column = index.column();
        if (column != m_model.plusColumn() && column != m_model.minusColumn())
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        // Press and double click are only consumed here; the action waits for the release of the
        // left button.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            return true;
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return false;
        const QString id = m_model.rowID(index.row());
        // A turn later: the write-back may rebuild the model under this event.
        PFieldMatrixEditing *editing = &m_editing;
        const bool plus = column == m_model.plusColumn();
        // A minus with nothing to remove still consumes the click, but queues no edit.
        if (!plus && !index.data(CsoundPFieldTableModel::hasKeyRole).toBool())
            return true;
        // The id and the direction are read before the delay, since the index may be stale when
        // the timer fires. The delegate's parent is the timer's context, so the call is dropped if
        // the table is destroyed first.
        QTimer::singleShot(0, parent(), [editing, id, plus] {
            if (plus)
                editing->appendField(id);
            else
                editing->removeLastField(id);
        });
        return true;
    }

private:
    CsoundPFieldTableModel &m_model;
    PFieldMatrixEditing &m_editing;
};

// Puts the same keys on the clipboard in two forms: the program's own type, which readClipboard
// looks for, and plain text for other programs. The text also satisfies the hasText test that
// enables the paste action. The clipboard takes ownership of the data object, so it is not deleted
// here.
void writeClipboard(const QStringList &keys)
{
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(CsoundFieldMap::clipboardType), CsoundFieldMap::clipboardJSON(keys));
    data->setText(CsoundFieldMap::clipboardText(keys));
    QGuiApplication::clipboard()->setMimeData(data);
}

// Gives nullopt when the clipboard is empty or lacks the program's own type, so plain text alone
// does not count as a field map. refreshButtons relies on this to enable the paste button.
std::optional<QStringList> readClipboard()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    const QString type = QString::fromLatin1(CsoundFieldMap::clipboardType);
    if (data == nullptr || !data->hasFormat(type))
        return std::nullopt;
    return CsoundFieldMap::clipboardKeys(data->data(type));
}

} // namespace

CsoundPFieldMatrixView::CsoundPFieldMatrixView(QWidget *parent)
    : QWidget(parent)
    , m_undo(new CsoundWindowUndo(this))
    , m_model(new CsoundPFieldTableModel(this))
{
    using namespace CsoundWindowParts;
    setObjectName(QStringLiteral("CsoundPFieldMatrix"));
    setMinimumSize(760, 480);
    // m_editing reaches undo and the clipboard only through what is set here, so this comes before
    // any patch is attached or control connected.
    m_editing.undoManager = &m_undo->manager();
    m_editing.writeClipboard = &writeClipboard;
    m_editing.readClipboard = &readClipboard;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);
    // The placeholder must be added first: refresh() picks page 0 without a patch and page 1 with
    // one, by number. The table pages further down follow the same order, with 0 for an empty
    // list.
    m_pages->addWidget(placeholder(QStringLiteral("square.grid.3x3"), QStringLiteral("No Document Open"),
        QStringLiteral("The p-field matrix belongs to a document's Csound patch. Open or create a document first.")));

    auto *content = new QWidget;
    m_pages->addWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The location block.
    auto *locationBlock = new QWidget(content);
    auto *locationColumn = new QVBoxLayout(locationBlock);
    locationColumn->setContentsMargins(10, 10, 10, 10);
    locationColumn->setSpacing(4);
    auto *locationRow = new QHBoxLayout;
    locationRow->setSpacing(8);
    m_location = pathLabel(TesselFontRole::label, locationBlock);
    m_location->setObjectName(QStringLiteral("matrixLocation"));
    m_location->setMinimumWidth(120);
    // Ignored makes the layout disregard the label's own preferred width, so a long path is
    // squeezed into the space left over instead of pushing the buttons out. The minimum of 120
    // keeps part of it visible.
    m_location->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    locationRow->addWidget(m_location, 1);
    m_saveAs = actionButton(QStringLiteral("Save Matrix As\u2026"), {}, locationBlock);
    m_choose = actionButton(QStringLiteral("Choose Matrix File\u2026"), {}, locationBlock);
    m_reveal = actionButton(QStringLiteral("Show in File Manager"), {}, locationBlock);
    m_keep = actionButton(QStringLiteral("Keep in Document"),
        QStringLiteral("Copy the file's rows into the document and stop using the file"), locationBlock);
    m_export = actionButton(QStringLiteral("Export Field Map\u2026"),
        QStringLiteral("Save every instrument's number and p-field layout to a file"), locationBlock);
    m_import = actionButton(QStringLiteral("Import Field Map\u2026"),
        QStringLiteral("Add instruments from a previously exported field map \u2014 same additive rule as Parse "
                       "Instruments from Source: never overwrites an instrument already here"),
        locationBlock);
    // The casts give the braced list a single element type, which the range loop needs. The order
    // here is the order on screen, divider included.
    for (QWidget *widget :
        {static_cast<QWidget *>(m_saveAs), static_cast<QWidget *>(m_choose), static_cast<QWidget *>(m_reveal),
            static_cast<QWidget *>(m_keep), static_cast<QWidget *>(verticalDivider(locationBlock)),
            static_cast<QWidget *>(m_export), static_cast<QWidget *>(m_import)})
        locationRow->addWidget(widget);
    locationColumn->addLayout(locationRow);
    m_problem = warning(locationBlock);
    locationColumn->addWidget(m_problem);
    column->addWidget(locationBlock);
    column->addWidget(horizontalDivider(content));

    // The status line and the button strip.
    auto *toolbar = new QWidget(content);
    auto *toolbarColumn = new QVBoxLayout(toolbar);
    toolbarColumn->setContentsMargins(10, 10, 10, 10);
    toolbarColumn->setSpacing(6);
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(10);
    // Four labels are made once and reused; refreshButtons fills as many as there are status
    // pieces and hides the rest.
    for (int i = 0; i < 4; ++i) {
        QLabel *piece = label(QString(), TesselFontRole::detail, false, toolbar);
        piece->setObjectName(QStringLiteral("status%1").arg(i));
        m_status.append(piece);
        statusRow->addWidget(piece);
    }
    statusRow->addStretch();
    toolbarColumn->addLayout(statusRow);
    auto *strip = new QWidget;
    auto *stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(0, 0, 0, 0);
    stripRow->setSpacing(10);
    auto *addGroup = new QHBoxLayout;
    addGroup->setSpacing(4);
    QLabel *addLabel = label(QStringLiteral("instr"), TesselFontRole::detail, false, strip);
    addGroup->addWidget(addLabel);
    m_addField = new QLineEdit(strip);
    // Assistive tools read the field by the text before it.
    addLabel->setBuddy(m_addField);
    m_addField->setObjectName(QStringLiteral("newInstrumentNumber"));
    m_addField->setPlaceholderText(QStringLiteral("next"));
    m_addField->setFixedWidth(70);
    tesselTooltip(m_addField, QStringLiteral("A number, or a name for a named instrument; empty adds the next number"));
    addGroup->addWidget(m_addField);
    TesselButton *add = actionButton(QStringLiteral("Add"), {}, strip);
    addGroup->addWidget(add);
    stripRow->addLayout(addGroup);
    stripRow->addWidget(verticalDivider(strip));
    m_copy = actionButton(QStringLiteral("Copy Field Map"),
        QStringLiteral("Select exactly one instrument, then copy its p-field layout"), strip);
    m_paste = actionButton(QStringLiteral("Paste to Selected"),
        QStringLiteral("Apply the copied p-field layout to every selected instrument, overwriting each one's own"),
        strip);
    stripRow->addWidget(m_copy);
    stripRow->addWidget(m_paste);
    stripRow->addWidget(verticalDivider(strip));
    m_selectAll = actionButton(QStringLiteral("Select All"), {}, strip);
    m_clearSelection = actionButton(QStringLiteral("Clear Selection"), {}, strip);
    m_delete = actionButton(
        QStringLiteral("Delete"), QStringLiteral("Remove every selected instrument from this patch entirely"), strip);
    m_delete->setObjectName(QStringLiteral("deleteButton"));
    {
        QPalette red = m_delete->palette();
        red.setColor(QPalette::ButtonText, QColor(220, 50, 47));
        red.setColor(QPalette::WindowText, QColor(220, 50, 47));
        m_delete->setPalette(red);
        m_delete->setIcon(
            QIcon(TesselSymbol::pixmap(QStringLiteral("trash"), 14, QColor(220, 50, 47), devicePixelRatioF())));
    }
    stripRow->addWidget(m_selectAll);
    stripRow->addWidget(m_clearSelection);
    stripRow->addWidget(m_delete);
    stripRow->addStretch();
    // The strip sits in a scroll area so that its buttons do not set the window's minimum width.
    // Both scroll bars are off, so the strip keeps its plain look when it is wider than the
    // window.
    auto *scroller = new QScrollArea(toolbar);
    scroller->setWidget(strip);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The height is taken from the finished strip, so this has to come after its controls are
    // added.
    scroller->setFixedHeight(strip->sizeHint().height());
    toolbarColumn->addWidget(scroller);
    column->addWidget(toolbar);
    column->addWidget(horizontalDivider(content));

    // The table, or its placeholder.
    m_tablePages = new QStackedWidget(content);
    m_tablePages->addWidget(placeholder(QStringLiteral("square.grid.3x3"), QStringLiteral("No Instruments Yet"),
        QStringLiteral("Add an instrument above, or parse them from the patch in Players \u25b8 Csound Patch\u2026.")));
    m_table = new QTableView(m_tablePages);
    m_table->setObjectName(QStringLiteral("pfieldTable"));
    m_table->setModel(m_model);
    // A view does not own its delegate, so the table is given as the parent. That parent is also
    // the context for the delayed plus and minus clicks.
    m_table->setItemDelegate(new FieldDelegate(*m_model, m_editing, m_table));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // CurrentChanged opens an editable cell as soon as it becomes current, so moving through the
    // table with the keyboard goes straight into typing.
    m_table->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked
        | QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(28);
    // Fixed stops the user from dragging column widths; sizeColumns() sets them instead.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->horizontalHeader()->setDefaultSectionSize(CsoundPFieldTableModel::fieldColumnWidth);
    m_table->setShowGrid(false);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tablePages->addWidget(m_table);
    column->addWidget(m_tablePages, 1);

    // The table's Delete, Copy and Paste.
    m_deleteAction = new QAction(QStringLiteral("Delete"), m_table);
    m_deleteAction->setShortcuts({QKeySequence::Delete, QKeySequence(Qt::Key_Backspace)});
    m_copyAction = new QAction(QStringLiteral("Copy"), m_table);
    m_copyAction->setShortcut(QKeySequence::Copy);
    m_pasteAction = new QAction(QStringLiteral("Paste"), m_table);
    m_pasteAction->setShortcut(QKeySequence::Paste);
    for (QAction *action : {m_deleteAction, m_copyAction, m_pasteAction}) {
        // These shortcuts work only while the table or one of its children has the focus. With a
        // wider context, Backspace in the new instrument field could reach the table's Delete.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        m_table->addAction(action);
    }

    // Queues refresh() for a later turn of the event loop instead of running it inside the
    // handler, because refreshing replaces the model's rows and may do so under the widget or
    // action that is still sending its signal.
    const auto edited
        = [this] { QMetaObject::invokeMethod(this, &CsoundPFieldMatrixView::refresh, Qt::QueuedConnection); };
    connect(m_deleteAction, &QAction::triggered, this, [this, edited] {
        m_editing.deleteSelected();
        edited();
    });
    // The copy runs a turn later, after the command has returned.
    connect(m_copyAction, &QAction::triggered, this, [this, edited] {
        QTimer::singleShot(0, this, [this, edited] {
            m_editing.copySelected();
            edited();
        });
    });
    connect(m_pasteAction, &QAction::triggered, this, [this, edited] {
        m_editing.pasteToSelected();
        edited();
    });
    // The button goes through the action, so button and shortcut share one path. The paste button
    // does the same, which means it has an effect only while the paste action is enabled too.
    connect(m_delete, &QAbstractButton::clicked, m_deleteAction, &QAction::trigger);
    connect(m_copy, &QAbstractButton::clicked, this, [this, edited] {
        m_editing.copySelected();
        edited();
    });
    connect(m_paste, &QAbstractButton::clicked, m_pasteAction, &QAction::trigger);
    connect(m_selectAll, &QAbstractButton::clicked, this, [this, edited] {
        // The ids change first and are then shown in the table. The other order would let
        // selectionToTable() put the old selection back.
        m_editing.selectAll();
        selectionToTable();
        edited();
    });
    connect(m_clearSelection, &QAbstractButton::clicked, this, [this, edited] {
        m_editing.clearSelection();
        selectionToTable();
        edited();
    });
    const auto addInstrument = [this, edited] {
        // newInstrumentNumberText carries the text both ways. The field takes the text back only
        // when the add succeeds; after a failure the user's entry stays there to be corrected.
        m_editing.newInstrumentNumberText = m_addField->text();
        if (m_editing.addInstrument())
            m_addField->setText(m_editing.newInstrumentNumberText);
        edited();
    };
    connect(m_addField, &QLineEdit::returnPressed, this, addInstrument);
    connect(add, &QAbstractButton::clicked, this, addInstrument);
    connect(m_saveAs, &QAbstractButton::clicked, this, [this, edited] {
        m_editing.saveMatrixAs();
        edited();
    });
    connect(m_choose, &QAbstractButton::clicked, this, [this, edited] {
        m_editing.chooseMatrixFile();
        selectionToTable();
        edited();
    });
    connect(m_reveal, &QAbstractButton::clicked, this, [this] {
        // Patch and file are looked up at the click, since either may have gone since the button
        // was last shown.
        if (CsoundDocumentPatch *patch = m_editing.patch())
            if (const std::optional<QString> file = patch->matrixFileURL())
                showInFileManager({*file});
    });
    connect(m_keep, &QAbstractButton::clicked, this, [this] {
        if (CsoundDocumentPatch *patch = m_editing.patch())
            patch->keepMatrixInDocument();
    });
    connect(m_export, &QAbstractButton::clicked, this, [this, edited] {
        m_editing.exportFieldMap();
        edited();
    });
    connect(m_import, &QAbstractButton::clicked, this, [this, edited] {
        m_editing.importFieldMap();
        edited();
    });
    // Undo or redo ends the current run of typing, so the next keystroke starts a new step rather
    // than joining one that was just undone or redone.
    for (const auto signal : {&TCUndoManager::didUndoChange, &TCUndoManager::didRedoChange})
        connect(&m_undo->manager(), signal, this, [this] { m_editing.endFieldTyping(); });
    // A reset can change the number of field columns, which changes what a given column number
    // stands for, so the widths are applied again.
    connect(m_model, &QAbstractItemModel::modelReset, this, &CsoundPFieldMatrixView::sizeColumns);
    // The selection model exists only once setModel has been called. Giving the table another
    // model later would replace it and leave this connection on the old one.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &CsoundPFieldMatrixView::selectionFromTable);
    connect(m_table, &QWidget::customContextMenuRequested, this, &CsoundPFieldMatrixView::showContextMenu);
    // Whether paste is possible depends on the clipboard, which other programs change as well, so
    // each change queues a refresh.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, edited);
    m_hub = new CsoundHubFollower(
        this,
        {&CsoundDocumentPatch::settingsChanged, &CsoundDocumentPatch::fileInstrumentsChanged,
            &CsoundDocumentPatch::fileProblemChanged, &CsoundDocumentPatch::fileSourceChanged},
        [this] { refresh(); }, [this](CsoundDocumentPatch *patch) { m_editing.setPatch(patch); });
    // The starting patch is set here by hand, before refresh(), which reads it from m_editing and
    // would otherwise show the placeholder page.
    m_editing.setPatch(m_hub->patch());
    refresh();
}

// Brings the whole view in line with the patch and may be called at any time. Without a patch it
// only switches to the placeholder, leaving the hidden controls as they were.
void CsoundPFieldMatrixView::refresh()
{
    CsoundDocumentPatch *patch = m_editing.patch();
    m_pages->setCurrentIndex(patch != nullptr ? 1 : 0);
    if (patch == nullptr)
        return;
    const QList<CsoundInstrumentMapping> &instruments = patch->instruments();
    m_model->setInstruments(instruments);
    // Sizes the columns once on the first refresh that has a patch; after that the model's reset
    // signal does it.
    if (!m_columnsSized) {
        m_columnsSized = true;
        sizeColumns();
    }
    // Must follow setInstruments: a model reset empties the table's selection without a
    // selectionChanged signal, so the ids in m_editing survive and are used to restore it.
    selectionToTable();
    m_tablePages->setCurrentIndex(instruments.isEmpty() ? 0 : 1);

    const std::optional<QString> file = patch->matrixFileURL();
    if (file)
        CsoundWindowParts::setPath(m_location, QStringLiteral("Matrix file: "), *file);
    else {
        m_location->setText(QStringLiteral("The matrix is kept in the document."));
        m_location->setToolTip(QString());
    }
    // Saving to a file is offered while the matrix lives in the document; showing the file and
    // keeping its rows in the document make sense only when there is one.
    m_saveAs->setVisible(!file);
    m_reveal->setVisible(file.has_value());
    m_keep->setVisible(file.has_value());
    CsoundWindowParts::setWarning(m_problem, patch->fileProblem().value_or(QString()));
    refreshButtons();
}

void CsoundPFieldMatrixView::sizeColumns()
{
    QHeaderView *header = m_table->horizontalHeader();
    header->resizeSection(0, CsoundPFieldTableModel::numberColumnWidth);
    // Field columns start at 1, after the number column, so the last one is fieldColumns() itself.
    // With 5 field columns the loop sizes columns 1 to 5.
    for (int column = 1; column <= m_model->fieldColumns(); ++column)
        header->resizeSection(column, CsoundPFieldTableModel::fieldColumnWidth);
    header->resizeSection(m_model->plusColumn(), CsoundPFieldTableModel::buttonColumnWidth);
    header->resizeSection(m_model->minusColumn(), CsoundPFieldTableModel::buttonColumnWidth);
}

// Updates only what depends on the selection, the status and the clipboard. It leaves the model
// alone, which lets selectionFromTable() call it directly while the table is handling a click.
void CsoundPFieldMatrixView::refreshButtons()
{
    const QStringList pieces = m_editing.statusPieces();
    for (qsizetype i = 0; i < m_status.size(); ++i) {
        // With three pieces, labels 0 to 2 show them and label 3 is cleared and hidden. Pieces
        // beyond the number of labels are not shown.
        m_status[i]->setText(i < pieces.size() ? pieces.at(i) : QString());
        m_status[i]->setVisible(i < pieces.size());
    }
    // The selection piece is in the accent colour.
    for (QLabel *piece : std::as_const(m_status)) {
        QPalette palette = piece->palette();
        // The piece is recognised by the end of its text, so this wording must match what
        // statusPieces() produces. The muted colour comes from the view's palette, which this loop
        // does not change, so repeated calls give the same result.
        palette.setColor(QPalette::WindowText,
            piece->text().endsWith(u" selected (edits apply to all)") ? palette.color(QPalette::Highlight)
                                                                      : TesselKitColours::secondary(this->palette()));
        piece->setPalette(palette);
    }
    const qsizetype selected = m_editing.selectedInstrumentIDs.size();
    const bool hasInstruments = m_editing.patch() && !m_editing.patch()->instruments().isEmpty();
    m_export->setEnabled(hasInstruments);
    m_copy->setEnabled(selected == 1);
    // The button needs a readable field map as well as a selection, while the action below needs
    // only text on the clipboard.
    m_paste->setEnabled(selected >= 1 && readClipboard().has_value());
    m_selectAll->setEnabled(hasInstruments);
    m_clearSelection->setEnabled(selected >= 1);
    m_delete->setEnabled(selected >= 1);
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    m_pasteAction->setEnabled(data != nullptr && data->hasText());
}

QString CsoundPFieldMatrixView::statusText() const
{
    return m_editing.statusPieces().join(QStringLiteral("  "));
}

// Copies the table's selection into m_editing. If A, B and C are selected, C has no row and the
// user clicks B, the result is B and C: A had a row and lost its selection, while C is kept.
void CsoundPFieldMatrixView::selectionFromTable()
{
    // The change came from selectionToTable(), so the ids are already right and reading them back
    // would be wasted work.
    if (m_syncingSelection)
        return;
    // Ids that match no row now stay selected; the rows shown take the table's selection.
    QSet<QString> ids;
    for (const QString &id : std::as_const(m_editing.selectedInstrumentIDs))
        if (m_model->rowOf(id) < 0)
            ids.insert(id);
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
        ids.insert(m_model->rowID(index.row()));
    m_editing.selectedInstrumentIDs = ids;
    refreshButtons();
}

// Shows the ids in m_editing as selected rows, skipping those without a row but not dropping them.
// The flag silences selectionFromTable(), so the buttons are not updated here; callers refresh
// them afterwards.
void CsoundPFieldMatrixView::selectionToTable()
{
    m_syncingSelection = true;
    QItemSelection selection;
    for (const QString &id : std::as_const(m_editing.selectedInstrumentIDs))
        if (const int row = m_model->rowOf(id); row >= 0)
            selection.select(m_model->index(row, 0), m_model->index(row, m_model->columnCount() - 1));
    // Nothing is sent when the table already matches. The comparison depends on the order of the
    // ranges, so the same rows in another order are simply selected again.
    if (selection != m_table->selectionModel()->selection())
        m_table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_syncingSelection = false;
}

// Repeats the condition and titles of showContextMenu(), which builds its own entries, so a change
// to one is needed in the other.
QStringList CsoundPFieldMatrixView::contextMenuTitles() const
{
    if (m_editing.selectedInstrumentIDs.size() != 1)
        return {};
    return {QStringLiteral("Move Up"), QStringLiteral("Move Down")};
}

void CsoundPFieldMatrixView::showContextMenu(const QPoint &position)
{
    if (m_editing.selectedInstrumentIDs.size() != 1)
        return;
    // Taking the first element is valid because the check above leaves exactly one id. It is
    // copied, so the menu still moves that instrument if the selection changes while it is open.
    const QString id = *m_editing.selectedInstrumentIDs.begin();
    const QPointer<CsoundPFieldMatrixView> self(this);
    const MenuEntries entries{MenuEntry::item(QStringLiteral("Move Up"),
                                  [self, id] {
                                      if (self)
                                          self->m_editing.moveInstrument(id, -1);
                                  }),
        MenuEntry::item(QStringLiteral("Move Down"), [self, id] {
            if (self)
                self->m_editing.moveInstrument(id, 1);
        })};
    QMenu *menu = NativeMenuPresenter::makeMenu(entries, this);
    // popup() returns at once, so the menu cannot be deleted here and has to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A scroll area reports the request in its viewport's coordinates, so the viewport does the
    // mapping; the table's own mapping would be off by the header's height.
    menu->popup(m_table->viewport()->mapToGlobal(position));
}
