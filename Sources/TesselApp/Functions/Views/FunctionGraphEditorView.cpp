/*
 * Builds the graph editor's window around one FunctionGraphEditor: the tool row, the palette
 * beside the canvas, and the bottom bar. Controls call the editor, and its signals come back
 * through refreshStatus and refreshPalette, so the widgets follow the model. Opening, importing,
 * starting anew and closing go through m_leaving, which may first put a question about the current
 * graph and later carries on through its hooks. m_alert marks a question on screen and holds off a
 * second one. Questions and file panels do not block, so their answers arrive in callbacks after
 * the calling method has returned.
 */
#include "TesselApp/Functions/Views/FunctionGraphEditorView.h"

#include "TesselApp/Functions/FunctionCatalog.h"
#include "TesselApp/Functions/FunctionGraphLibrary.h"
#include "TesselApp/Functions/Views/FunctionGraphCanvas.h"
#include "TesselApp/Functions/Views/FunctionGraphPalette.h"
#include "TesselApp/Shell/DocumentWindowRegistry.h"
#include "TesselApp/Shell/FilePanelService.h"
#include "TesselApp/Shell/HelpTopicPresenter.h"
#include "TesselApp/Shell/Views/ApplicationHooks.h"
#include "TesselApp/Shell/Views/QuestionKeyboard.h"

#include <Controls/TesselKitColours.h>
#include <Controls/TesselSymbolButton.h>
#include <Controls/TesselTooltips.h>
#include <PoolGraph/PoolGraphColours.h>

#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QShortcut>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

/// The validation status: a symbol and one line of text, cut short with its full text as tool tip.
class StatusLabel : public QWidget
{
public:
    explicit StatusLabel(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("graphStatus"));
        QFont small = font();
        small.setPixelSize(11);
        setFont(small);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    void setState(const QString &symbol, const QString &text, const QColor &colour, bool tooltip)
    {
        m_symbol = symbol;
        m_text = text;
        m_colour = colour;
        // The tool tip is replaced on every change, so the text of an earlier failure does not
        // linger over a later state.
        tesselTooltip(this, tooltip ? text : QString());
        // The size hint depends on the text, so the layout has to ask for it again.
        updateGeometry();
        update();
    }
    const QString &text() const { return m_text; }
    QColor colour() const { return m_colour; }

    // The width is that of the symbol and its gap, the text, and 2 to spare: a text 60 wide asks
    // for 78. The small minimum below lets the layout squeeze the label, and paintEvent then
    // shortens the text.
    QSize sizeHint() const override { return {16 + fontMetrics().horizontalAdvance(m_text) + 2, 16}; }
    QSize minimumSizeHint() const override { return {40, 16}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // An 11-point symbol in a row 16 high leaves 5 points over, so it starts 2.5 down.
        painter.drawImage(
            QPointF(0, 2.5), TesselSymbolButton::tinted(m_symbol, m_colour, QSize(11, 11), devicePixelRatioF()));
        painter.setPen(m_colour);
        const QRect room = rect().adjusted(15, 0, 0, 0);
        painter.drawText(
            room, Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(m_text, Qt::ElideRight, room.width()));
    }

private:
    QString m_symbol;
    QString m_text;
    QColor m_colour;
};

// Makes a thin line without a parent; the layout it is added to gives it one.
QFrame *divider(Qt::Orientation orientation)
{
    auto *line = new QFrame;
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette palette = line->palette();
    // The frame draws a plain line in the WindowText colour. The faded colour is worked out from
    // the palette's primary colour before that entry is overwritten.
    palette.setColor(QPalette::WindowText, TesselKitColours::faded(TesselKitColours::primary(palette), 0.15));
    line->setPalette(palette);
    return line;
}

QPushButton *button(const QString &title, const QString &tip)
{
    auto *pushed = new QPushButton(title);
    // No button here claims Return as a dialog's automatic default, because keyPressEvent gives
    // that key to Done.
    pushed->setAutoDefault(false);
    if (!tip.isEmpty())
        tesselTooltip(pushed, tip);
    return pushed;
}

QString nameFilter()
{
    return QStringLiteral("Function graphs (*.tesselgraph)");
}

} // namespace

// Puts this view in front of whatever handler was installed before. The earlier handler is copied
// into the new one and still answers the other identifiers; if there was none, the result is null.
void FunctionGraphEditorView::installWindowContents()
{
    auto &contents = ApplicationHooks::shared().windowContents;
    contents = [earlier = contents](const QString &identifier) -> QWidget * {
        if (identifier == u"functionGraphEditor")
            return new FunctionGraphEditorView;
        return earlier ? earlier(identifier) : nullptr;
    };
}

// m_leaving is built from the editor, so m_editor must stay declared before it in the class. The
// widgets come next, then the connections and hooks, and last the two refreshes, which need the
// widgets to exist.
FunctionGraphEditorView::FunctionGraphEditorView(std::shared_ptr<FunctionGraphLibrary> library, QWidget *parent)
    : QWidget(parent)
    , m_editor(new FunctionGraphEditor(std::move(library), this))
    , m_leaving(*m_editor)
{
    setObjectName(QStringLiteral("FunctionGraphEditor"));
    setMinimumSize(760, 480);
    setAcceptDrops(true);
    // Lets a click on the view itself take the focus away from the name field.
    setFocusPolicy(Qt::ClickFocus);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The tool row.
    auto *tools = new QWidget;
    tools->setAutoFillBackground(true);
    auto *toolRow = new QHBoxLayout(tools);
    toolRow->setContentsMargins(12, 8, 12, 8);
    toolRow->setSpacing(10);
    m_name = new QLineEdit(m_editor->graphName());
    m_name->setObjectName(QStringLiteral("graphName"));
    m_name->setAccessibleName(QStringLiteral("Graph name"));
    m_name->setPlaceholderText(QStringLiteral("Graph name"));
    m_name->setMaximumWidth(220);
    toolRow->addWidget(m_name, 1);
    m_status = new StatusLabel(this);
    toolRow->addWidget(m_status, 1);
    toolRow->addStretch(0);
    toolRow->addSpacing(8);
    m_addInput
        = button(QStringLiteral("Add Input"), QStringLiteral("Add an Input, for a graph that takes a further object"));
    m_open = button(QStringLiteral("Open\u2026"), QStringLiteral("Import a .tesselgraph file from anywhere on disk"));
    m_new = button(QStringLiteral("New"), QStringLiteral("Start a new, empty graph"));
    m_delete = button(QStringLiteral("Delete"), QStringLiteral("Delete this saved graph"));
    for (QPushButton *tool : {m_addInput, m_open, m_new, m_delete})
        toolRow->addWidget(tool);
    auto *help = new TesselSymbolButton(QStringLiteral("questionmark.circle"));
    help->setObjectName(QStringLiteral("graphHelp"));
    help->setAccessibleName(QStringLiteral("Function Graph Editor reference"));
    tesselTooltip(help, QStringLiteral("Function Graph Editor reference"));
    m_help = help;
    toolRow->addWidget(help);
    column->addWidget(tools);
    column->addWidget(divider(Qt::Horizontal));

    // The palette beside the canvas.
    auto *main = new QHBoxLayout;
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    m_palette = new FunctionGraphPalette;
    m_palette->setFixedWidth(220);
    m_palette->setFrameShape(QFrame::NoFrame);
    main->addWidget(m_palette);
    main->addWidget(divider(Qt::Vertical));
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("graphScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The canvas works out its own size from its content and the viewport. A resizable setting
    // would have the scroll area override that size.
    m_scroll->setWidgetResizable(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The canvas gets the scroll area at construction because it watches the viewport for resizes.
    m_canvas = new FunctionGraphCanvas(*m_editor, m_scroll);
    m_scroll->setWidget(m_canvas);
    main->addWidget(m_scroll, 1);
    column->addLayout(main, 1);
    column->addWidget(divider(Qt::Horizontal));

    // The bottom bar.
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(12, 12, 12, 12);
    bottom->addStretch(1);
    m_export = button(QStringLiteral("Export\u2026"), QStringLiteral("Save this graph to an arbitrary location"));
    m_save = button(QStringLiteral("Save"), QStringLiteral("Save this graph (Ctrl+S)"));
    m_done = button(QStringLiteral("Done"), QString());
    for (QPushButton *pushed : {m_export, m_save, m_done})
        bottom->addWidget(pushed);
    column->addLayout(bottom);
    auto *saving = new QShortcut(QKeySequence::Save, this);
    // The window context makes the shortcut work wherever the focus is in the window, including
    // the name field.
    saving->setContext(Qt::WindowShortcut);

    // The controls call the model; the model's changes come back as state.
    QObject::connect(m_name, &QLineEdit::textEdited, m_editor, &FunctionGraphEditor::setGraphName);
    QObject::connect(m_editor, &FunctionGraphEditor::graphNameChanged, this, [this] {
        // While the user types, the name comes back from the editor unchanged. Setting it again
        // would throw the cursor to the end, so equal text is left alone. A setText here does not
        // emit textEdited, so no loop arises.
        if (m_name->text() != m_editor->graphName())
            m_name->setText(m_editor->graphName());
        refreshStatus();
    });
    QObject::connect(m_addInput, &QPushButton::clicked, m_editor, [this] { m_editor->addInputNode(); });
    QObject::connect(m_open, &QPushButton::clicked, this, [this] {
        // No file panel opens here. The attempt comes first, and the importFile hook set below
        // opens the panel once the current graph may be left.
        m_leaving.attempt(GraphLeavingProtocol::LeavingFor::importFile(), GraphLeavingProtocol::asking(*m_editor));
    });
    QObject::connect(m_new, &QPushButton::clicked, this, [this] {
        m_leaving.attempt(GraphLeavingProtocol::LeavingFor::newGraph(), GraphLeavingProtocol::asking(*m_editor));
    });
    QObject::connect(m_delete, &QPushButton::clicked, this, &FunctionGraphEditorView::confirmDelete);
    QObject::connect(help, &QAbstractButton::clicked, this,
        [] { HelpTopicPresenter::showTopic(QStringLiteral("Function Graph Editor")); });
    QObject::connect(m_export, &QPushButton::clicked, this, &FunctionGraphEditorView::exportGraph);
    QObject::connect(m_save, &QPushButton::clicked, m_editor, [this] { m_editor->save(); });
    QObject::connect(saving, &QShortcut::activated, this, [this] {
        // The shortcut does not pass through the button, so it checks the button's state to obey
        // the same conditions for saving.
        if (m_save->isEnabled())
            m_editor->save();
    });
    QObject::connect(m_done, &QPushButton::clicked, this, [this] { done(false); });
    QObject::connect(m_palette, &FunctionGraphPalette::graphChosen, this, &FunctionGraphEditorView::chooseGraph);
    for (const auto signal : {&FunctionGraphEditor::nodesChanged, &FunctionGraphEditor::edgesChanged,
             &FunctionGraphEditor::validationErrorChanged, &FunctionGraphEditor::savedSignatureChanged,
             &FunctionGraphEditor::failureChanged})
        QObject::connect(m_editor, signal, this, &FunctionGraphEditorView::refreshStatus);
    // Whether there is a current ID decides if Delete is enabled, and the palette marks the graph
    // with that ID, so both are updated.
    QObject::connect(m_editor, &FunctionGraphEditor::currentGraphIDChanged, this, [this] {
        refreshStatus();
        m_palette->showCurrent(m_editor->currentGraphID());
    });
    QObject::connect(m_editor->library().get(), &FunctionGraphLibrary::entriesChanged, this,
        &FunctionGraphEditorView::refreshPalette);

    // The hooks are how m_leaving acts on this view: it decides when a question, an import or a
    // close is due, and the view carries it out.
    m_leaving.hooks.showAlert = [this] { showLeavingAlert(); };
    m_leaving.hooks.importFile = [this] { importGraph(); };
    m_leaving.hooks.close = [this] {
        // After the alert has gone; the close passes the guard again, which now finds nothing to lose.
        QTimer::singleShot(0, this, [this] { window()->close(); });
    };

    refreshPalette();
    refreshStatus();
}

FunctionGraphEditorView::~FunctionGraphEditorView() = default;

// Fills the palette with the saved graphs and the catalogue's functions. The current graph is
// marked afterwards, because the mark has to apply to the new contents.
void FunctionGraphEditorView::refreshPalette()
{
    m_palette->setContents(m_editor->library()->entries(), FunctionCatalog::shared().allFunctions);
    m_palette->showCurrent(m_editor->currentGraphID());
}

// Derives the status line and the enabled buttons from the editor's state, and so can be called
// after whatever change. The first matching case wins: empty, failure, validation error, saved,
// ready to save. A graph with both a failure and a validation error therefore shows the failure.
void FunctionGraphEditorView::refreshStatus()
{
    // The constructor creates m_status as a StatusLabel, a type known just in this source file,
    // which is why the cast is needed and holds.
    auto *status = static_cast<StatusLabel *>(m_status);
    const QColor secondary = TesselKitColours::secondary(palette());
    const QColor orange = tesselNamedColour(TesselNamedColour::orange);
    const QString warning = QStringLiteral("exclamationmark.triangle.fill");
    if (!m_editor->hasFunctions())
        status->setState(QStringLiteral("circle.dashed"), QStringLiteral("Empty"), secondary, false);
    else if (const std::optional<QString> &failure = m_editor->failure())
        status->setState(warning, *failure, orange, true);
    else if (const std::optional<QString> &error = m_editor->validationError())
        status->setState(warning, *error, orange, true);
    else if (m_editor->isSaved())
        status->setState(QStringLiteral("checkmark.circle.fill"), QStringLiteral("Saved"), secondary, false);
    else
        status->setState(QStringLiteral("checkmark.circle.fill"), QStringLiteral("Ready to save"),
            tesselNamedColour(TesselNamedColour::green), false);
    // A failure is deliberately no part of this condition: after a save that went wrong the button
    // stays enabled, so the user can try again.
    const bool savable = m_editor->hasFunctions() && !m_editor->validationError();
    m_save->setEnabled(savable);
    m_export->setEnabled(savable);
    // A graph without an ID has no library entry to delete.
    m_delete->setEnabled(m_editor->currentGraphID().has_value());
}

QString FunctionGraphEditorView::statusText() const
{
    return static_cast<const StatusLabel *>(m_status)->text();
}

QColor FunctionGraphEditorView::statusColour() const
{
    return static_cast<const StatusLabel *>(m_status)->colour();
}

// Opens the graph picked in the palette, unless it is already open, a question about leaving for
// this same graph is waiting, or an alert is on screen.
void FunctionGraphEditorView::chooseGraph(const QString &id)
{
    const bool waiting = m_leaving.leaving() && *m_leaving.leaving() == GraphLeavingProtocol::LeavingFor::open(id);
    if (m_editor->currentGraphID() != id && !waiting && !m_alert)
        m_leaving.attempt(GraphLeavingProtocol::LeavingFor::open(id), GraphLeavingProtocol::asking(*m_editor));
    // While the question waits, or after Cancel, the list shows the graph that is still open.
    m_palette->showCurrent(m_editor->currentGraphID());
}

// Asks what to do with the current graph before it is left. The method returns while the alert is
// still up; the finished handler passes the answer to m_leaving, which carries on or stays.
void FunctionGraphEditorView::showLeavingAlert()
{
    auto *box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("graphLeavingQuestion"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setText(m_leaving.alertTitle());
    box->setInformativeText(m_leaving.alertMessage());
    QPushButton *save = nullptr;
    // Save is offered just when there is no reason against saving. Otherwise the pointer stays
    // null and Cancel becomes the default button.
    if (!m_leaving.leavingWhyNotSavable())
        save = box->addButton(QStringLiteral("Save"), QMessageBox::AcceptRole);
    QPushButton *dontSave = box->addButton(QStringLiteral("Don't Save"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(save ? save : cancel);
    box->setEscapeButton(cancel);
    QObject::connect(box, &QMessageBox::finished, this, [this, box, save, dontSave] {
        // Any way of closing the alert but its two buttons is its Cancel.
        const QAbstractButton *clicked = box->clickedButton();
        // Cleared before the answer is passed on, because eventFilter refuses to close the window
        // while an alert is recorded, and the answer may lead to a close or to a further question.
        m_alert = nullptr;
        // The null check matters: if the alert closes without a clicked button, clicked is null
        // too and would match a missing Save button.
        if (save && clicked == save)
            m_leaving.answerSave();
        else if (clicked == dontSave)
            m_leaving.answerDontSave();
        else
            m_leaving.answerCancel();
        // The answer may have changed the open graph or left it as it was, so the palette is
        // marked from the editor's state.
        m_palette->showCurrent(m_editor->currentGraphID());
    });
    // Recorded before the alert opens, so that whatever runs meanwhile sees that a question is
    // pending.
    m_alert = box;
    box->open();
}

// Asks before deleting the saved graph. It does nothing for a graph without an ID or while another
// question is up.
void FunctionGraphEditorView::confirmDelete()
{
    if (!m_editor->currentGraphID() || m_alert)
        return;
    auto *box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("graphDeleteQuestion"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setText(QStringLiteral("Delete \"%1\"?").arg(m_editor->graphName()));
    box->setInformativeText(QStringLiteral("This removes it from the Functions menu. This can't be undone."));
    QPushButton *remove = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Cancel is both the default and the Escape button, so a hasty Return or Escape deletes
    // nothing.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QObject::connect(box, &QMessageBox::finished, this, [this, box, remove] {
        m_alert = nullptr;
        if (box->clickedButton() != remove)
            return;
        // The ID is read again when the answer arrives, and copied, so it stays valid while the
        // removal changes the library. Afterwards the editor starts a new graph instead of keeping
        // the deleted one open.
        if (const std::optional<QString> id = m_editor->currentGraphID())
            m_editor->library()->remove(*id);
        m_editor->newGraph();
    });
    m_alert = box;
    box->open();
    QuestionKeyboard::keep(box);
}

// Lets the user choose a graph file and imports it. It is called through the importFile hook, so
// the question about the current graph has already been settled. Without an installed panel
// service it does nothing.
void FunctionGraphEditorView::importGraph()
{
    FilePanelService *panels = FilePanelService::installed();
    if (!panels)
        return;
    FilePanelService::OpenRequest request;
    request.nameFilters = {nameFilter()};
    // The panel can outlast this view, so the callback holds a guarded pointer that turns null
    // when the view is destroyed.
    QPointer<FunctionGraphEditorView> self(this);
    panels->beginChoosingFilesToOpen(request, [self](const QStringList &chosen) {
        // An empty list means that nothing was chosen. Of several files, the first is imported.
        if (self && !chosen.isEmpty())
            self->m_editor->importFrom(chosen.front());
    });
}

// Writes the graph to a place the user chooses. The graph stays open, so no question about leaving
// is needed. A graph named Spiral is proposed as Spiral.tesselgraph.
void FunctionGraphEditorView::exportGraph()
{
    FilePanelService *panels = FilePanelService::installed();
    if (!panels)
        return;
    FilePanelService::SaveRequest request;
    request.proposedName = m_editor->graphName() + QStringLiteral(".tesselgraph");
    request.nameFilters = {nameFilter()};
    request.defaultSuffix = QStringLiteral("tesselgraph");
    QPointer<FunctionGraphEditorView> self(this);
    panels->beginChoosingSaveDestination(request, [self](const std::optional<QString> &chosen) {
        // No value means that no destination was chosen, and then nothing is written.
        if (self && chosen)
            self->m_editor->exportCurrent(*chosen);
    });
}

// Finishes with the graph and closes the window. byKey tells Return from a click on Done: with the
// name field focused, the first Return just leaves the field, and a second one gets to the closing
// part.
void FunctionGraphEditorView::done(bool byKey)
{
    if (byKey) {
        // Return while typing ends the typing (which keeps the text) and nothing more.
        if (QWidget *focused = window()->focusWidget(); qobject_cast<QLineEdit *>(focused) && isAncestorOf(focused)) {
            focused->clearFocus();
            // The view keeps the focus, so that activating the window does not hand it back to the
            // first field, and the next Return reaches Done.
            setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    if (m_alert)
        return;
    // True means that the window can close now. Otherwise it stays open, and a later answer can
    // still close it through the close hook. The close made here also passes through eventFilter,
    // which makes its own attempt.
    if (m_leaving.attempt(GraphLeavingProtocol::LeavingFor::close(), GraphLeavingProtocol::done(*m_editor)))
        window()->close();
}

// Imports the dropped graph files in order of file name, whatever order they were dropped in.
// Files of the same name from different folders keep their dropped order, because the sort is
// stable.
void FunctionGraphEditorView::dropFiles(const QStringList &paths)
{
    QStringList sorted = paths;
    std::stable_sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
        return QString::compare(QFileInfo(a).fileName(), QFileInfo(b).fileName()) < 0;
    });
    QStringList graphs;
    // The extension is matched without regard to case, while the sort above does regard it.
    // Dropping b.tesselgraph, notes.txt and A.TESSELGRAPH yields A.TESSELGRAPH, then
    // b.tesselgraph. If no graph file is left, no question is asked.
    for (const QString &path : std::as_const(sorted))
        if (QFileInfo(path).suffix().toLower() == u"tesselgraph")
            graphs.append(path);
    if (graphs.isEmpty() || m_alert)
        return;
    m_leaving.attempt(GraphLeavingProtocol::LeavingFor::importDropped(graphs), GraphLeavingProtocol::asking(*m_editor));
}

void FunctionGraphEditorView::keyPressEvent(QKeyEvent *event)
{
    // A line edit passes Return on to its parent after handling it, so done may find the name
    // field still focused, which is the case it checks for first.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        done(true);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Ties the view to its top-level window, which is not settled until the view is shown and may
// differ at a later show. The filter moves from the old window to the new one, so eventFilter sees
// the close events of the window the view is now in.
void FunctionGraphEditorView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The settler gets its editor and window before it is registered, so the registry does not
    // receive a half-filled one.
    m_settler.editor = m_editor;
    QWidget *shown = window();
    if (m_window != shown) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = shown;
        shown->installEventFilter(this);
        m_settler.window = shown;
        // A second registration of the same window replaces its entry.
        DocumentWindowRegistry::shared().registerForQuit(shown, &m_settler);
    }
}

// Guards the closing of the window. A close is refused while a question is up, or when the attempt
// cannot finish at once.
bool FunctionGraphEditorView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close) {
        if (m_alert
            || !m_leaving.attempt(GraphLeavingProtocol::LeavingFor::close(), GraphLeavingProtocol::asking(*m_editor))) {
            // Ignoring the event tells the window system that the close was refused, and returning
            // true keeps the event from the window itself, which could accept it again.
            event->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FunctionGraphEditorView::dragEnterEvent(QDragEnterEvent *event)
{
    // The drag is accepted for URLs of whatever kind; picking out the graph files is left to
    // dropFiles.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void FunctionGraphEditorView::dragMoveEvent(QDragMoveEvent *event)
{
    // Must agree with dragEnterEvent, or the drag would be refused after having been accepted.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void FunctionGraphEditorView::dropEvent(QDropEvent *event)
{
    // URLs that do not name a local file are skipped. The list may end up empty, and dropFiles
    // then returns without asking anything.
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    // Accepted now, before it is known whether the import goes ahead, because the drag source
    // needs its answer when this handler returns.
    event->acceptProposedAction();
    // After the drop has finished, so the question does not run inside it.
    QPointer<FunctionGraphEditorView> self(this);
    QTimer::singleShot(0, this, [self, paths] {
        if (self)
            self->dropFiles(paths);
    });
}
