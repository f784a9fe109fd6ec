/*
 * Adds the five editing commands to the Edit menu and routes each to whichever view last had the
 * keyboard in this window. Focus changes reach follow, which remembers the widget and listens to
 * its text field; target then sorts that widget into text, pool or canvas. canPerform answers for
 * that target and drives both the enabled states, through refresh, and the check at the head of
 * perform. Signals that come in bursts go through a zero-length timer, so that one turn of the
 * event loop costs one refresh.
 */
#include "TesselApp/MainWindow/Views/ClipboardMenuCommands.h"

#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Document/TesselEventClipboard.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/TesselObject.h>

#include <Container/ContainerView.h>
#include <Pool/DocumentTreeView.h>

#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>

#include <type_traits>

namespace {

using Command = ClipboardMenuCommands::Command;

/// The field a focused widget types into: a line, a text, or none.
struct TextField
{
    // At most one of the three is set. The methods below, apart from the bool test and
    // showsItsText, need one that is set, as they fall through to the plain field.
    QLineEdit *line = nullptr;
    QTextEdit *text = nullptr;
    QPlainTextEdit *plain = nullptr;

    explicit operator bool() const { return line || text || plain; }

    // Finds the field by type. A null widget, or one that takes no typing, gives an empty
    // TextField, which tests false.
    static TextField of(QWidget *widget)
    {
        if (!widget)
            return {};
        if (auto *line = qobject_cast<QLineEdit *>(widget))
            return {line};
        if (auto *text = qobject_cast<QTextEdit *>(widget))
            return {nullptr, text};
        if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
            return {nullptr, nullptr, plain};
        // An editable combo box or a spin box holds the focus itself, in place of its inner line
        // edit, so that line edit is looked up here.
        if (auto *combo = qobject_cast<QComboBox *>(widget); combo && combo->isEditable())
            return {combo->lineEdit()};
        if (qobject_cast<QAbstractSpinBox *>(widget))
            return {widget->findChild<QLineEdit *>()};
        return {};
    }

    bool hasSelection() const
    {
        if (line)
            return line->hasSelectedText();
        return (text ? text->textCursor() : plain->textCursor()).hasSelection();
    }
    bool isReadOnly() const
    {
        if (line)
            return line->isReadOnly();
        return text ? text->isReadOnly() : plain->isReadOnly();
    }
    /// A password's characters are never handed out.
    bool showsItsText() const { return !line || line->echoMode() == QLineEdit::Normal; }

    // Cut asks for more than remove: a selection in a password field can be deleted, but neither
    // cut nor copied.
    bool can(Command command) const
    {
        switch (command) {
        case Command::cut:
            return hasSelection() && !isReadOnly() && showsItsText();
        case Command::copy:
            return hasSelection() && showsItsText();
        case Command::paste:
            if (isReadOnly())
                return false;
            // A line takes only text, so the clipboard's text decides; the two text editors judge
            // for themselves what they accept.
            if (line)
                return !QGuiApplication::clipboard()->text().isEmpty();
            return text ? text->canPaste() : plain->canPaste();
        case Command::remove:
            return hasSelection() && !isReadOnly();
        case Command::selectAll:
            if (line)
                return !line->text().isEmpty();
            return !(text ? text->document() : plain->document())->isEmpty();
        }
        return false;
    }

    void perform(Command command) const
    {
        // The three field classes share no base with these calls, so a generic lambda is compiled
        // once for each of them.
        const auto act = [command](auto *field) {
            switch (command) {
            case Command::cut:
                field->cut();
                break;
            case Command::copy:
                field->copy();
                break;
            case Command::paste:
                field->paste();
                break;
            case Command::remove:
                // The choice must be made at compile time: a QLineEdit has no textCursor, and the
                // text editors have no del.
                if constexpr (std::is_same_v<std::remove_pointer_t<decltype(field)>, QLineEdit>) {
                    field->del();
                } else {
                    // textCursor returns a copy. Removing through it edits the document at once,
                    // and setting it back leaves the editor's own cursor where the removal ended.
                    QTextCursor cursor = field->textCursor();
                    cursor.removeSelectedText();
                    field->setTextCursor(cursor);
                }
                break;
            case Command::selectAll:
                field->selectAll();
                break;
            }
        };
        if (line)
            act(line);
        else if (text)
            act(text);
        else
            act(plain);
    }
};

// Walks up from the widget itself through its parents, so focus on a child inside the list still
// counts as the list.
DocumentTreeView *poolListOf(QWidget *widget)
{
    for (; widget; widget = widget->parentWidget())
        if (auto *tree = qobject_cast<DocumentTreeView *>(widget))
            return tree;
    return nullptr;
}

ContainerEditCommand canvasCommand(Command command)
{
    switch (command) {
    case Command::cut:
        return ContainerEditCommand::cut;
    case Command::copy:
        return ContainerEditCommand::copy;
    case Command::paste:
        return ContainerEditCommand::paste;
    case Command::remove:
        return ContainerEditCommand::remove;
    // Select All leaves the switch and is answered by the return below it, which also gives the
    // function a value on every path.
    case Command::selectAll:
        break;
    }
    return ContainerEditCommand::selectAll;
}

/// The canvas the edited layer shows its events on: the focused one, else the one that takes input.
ContainerView *editedCanvas(QWidget &window, QWidget *focused)
{
    // The cast also copes with a null focus, which falls through to the search of the window.
    if (auto *canvas = dynamic_cast<ContainerView *>(focused); canvas && canvas->inputs().isInteractive)
        return canvas;
    // The first visible, interactive canvas found wins, so keyboard focus elsewhere, as on a
    // toolbar, does not stop the commands.
    const QList<QWidget *> widgets = window.findChildren<QWidget *>();
    for (QWidget *widget : widgets)
        if (auto *canvas = dynamic_cast<ContainerView *>(widget);
            canvas && canvas->isVisible() && canvas->inputs().isInteractive)
            return canvas;
    return nullptr;
}

} // namespace

ClipboardMenuCommands::ClipboardMenuCommands(
    QWidget &window, QMenu &editMenu, QAction *before, DocumentMenuContext context, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_context(std::move(context))
{
    struct Item
    {
        Command command;
        const char *title;
        const char *name;
        QKeySequence key;
    };
    const Item items[] = {
        {Command::cut, "Cu&t", "cutAction", QKeySequence(Qt::CTRL | Qt::Key_X)},
        {Command::copy, "&Copy", "copyAction", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {Command::paste, "&Paste", "pasteAction", QKeySequence(Qt::CTRL | Qt::Key_V)},
        {Command::remove, "&Delete", "deleteAction", QKeySequence(Qt::Key_Delete)},
        {Command::selectAll, "Select &All", "selectAllAction", QKeySequence(Qt::CTRL | Qt::Key_A)},
    };
    editMenu.insertSeparator(before);
    for (const Item &item : items) {
        auto *action = new QAction(QString::fromUtf8(item.title), this);
        action->setObjectName(QString::fromLatin1(item.name));
        action->setShortcut(item.key);
        // Keeps Qt from moving the item to the macOS application menu on the strength of its
        // title.
        action->setMenuRole(QAction::NoRole);
        // Copied out because the lambda outlives the local items array that the loop's reference
        // points into.
        const Command command = item.command;
        connect(action, &QAction::triggered, this, [this, command] { perform(command); });
        editMenu.insertAction(before, action);
        // The enum value is the index: cut is 0 and selectAll is 4. refresh turns the index back
        // into a command and uses each entry unchecked, so a new command needs a row in the table
        // and a larger array.
        m_actions[std::size_t(command)] = action;
    }

    // Starting a running timer restarts it, so several signals in one turn, such as a text and a
    // selection change from one keystroke, lead to a single refresh.
    m_pending.setSingleShot(true);
    m_pending.setInterval(0);
    connect(&m_pending, &QTimer::timeout, this, &ClipboardMenuCommands::refresh);
    // An opening menu is brought up to date at once, without waiting for the timer.
    connect(&editMenu, &QMenu::aboutToShow, this, &ClipboardMenuCommands::refresh);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { follow(now); });
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &ClipboardMenuCommands::refreshLater);
    connect(&TesselEventClipboard::shared(), &TesselEventClipboard::changed, this,
        &ClipboardMenuCommands::refreshLater);
    // No focus change is reported for a widget that already has the keyboard, so the present one
    // is taken up by hand. The direct refresh then sets the states before the constructor returns.
    follow(window.focusWidget());
    refresh();
}

QWidget *ClipboardMenuCommands::focused() const
{
    return m_focused.data();
}

void ClipboardMenuCommands::follow(QWidget *now)
{
    // The menu bar takes the keyboard while its menus are walked with it; the commands still go
    // to the view that had it before.
    const bool menus = qobject_cast<QMenuBar *>(now) || qobject_cast<QMenu *>(now);
    // A null focus or a widget of another window leaves the last one in place, so the target
    // survives a switch to another program and back.
    if (now && now != m_focused && now->window() == &m_window && !menus) {
        m_focused = now;
        // The field left behind must stop causing refreshes, and a later return to it must not
        // connect it twice.
        for (const QMetaObject::Connection &connection : std::as_const(m_fieldConnections))
            disconnect(connection);
        m_fieldConnections.clear();
        const TextField field = TextField::of(now);
        const auto later = [this] { refreshLater(); };
        if (field.line)
            m_fieldConnections << connect(field.line, &QLineEdit::selectionChanged, this, later)
                               << connect(field.line, &QLineEdit::textChanged, this, later);
        if (field.text)
            m_fieldConnections << connect(field.text, &QTextEdit::selectionChanged, this, later)
                               << connect(field.text, &QTextEdit::textChanged, this, later);
        if (field.plain)
            m_fieldConnections << connect(field.plain, &QPlainTextEdit::selectionChanged, this, later)
                               << connect(field.plain, &QPlainTextEdit::textChanged, this, later);
    }
    // Scheduled even when the remembered widget stays the same.
    refreshLater();
}

void ClipboardMenuCommands::refreshLater()
{
    m_pending.start();
}

ClipboardMenuCommands::Target ClipboardMenuCommands::target() const
{
    QWidget *widget = focused();
    // Text is tested first, so a name being edited inside the pool's list gets the text commands.
    // A destroyed widget reads as null here and leaves the canvas as target.
    if (TextField::of(widget))
        return Target::text;
    if (poolListOf(widget))
        return Target::pool;
    return Target::canvas;
}

bool ClipboardMenuCommands::canPerform(Command command) const
{
    // May be null; only the text target works without a document.
    TesselDocument *document = m_context.currentDocument();
    switch (target()) {
    case Target::text:
        return TextField::of(focused()).can(command);
    case Target::pool:
        if (!document)
            return false;
        if (command == Command::remove)
            return !document->pool().selectedTreeNodeIDs().isEmpty();
        if (command == Command::selectAll)
            return !document->pool().roots().isEmpty();
        // The pool keeps no clipboard of its own: its rows are duplicated, not copied.
        return false;
    case Target::canvas:
        break;
    }
    // Read from the document, which the canvas shows a turn later.
    if (!document)
        return false;
    DocumentStrips &strips = document->strips();
    // Paste needs a layer to paste into, not a selection, so it is settled before the checks on
    // the sequence.
    if (command == Command::paste)
        return !TesselEventClipboard::shared().isEmpty() && strips.activeLayer() != nullptr;
    const TesselObjectPtr sequence = document->canvas().editedSequence();
    if (!sequence)
        return false;
    if (command == Command::selectAll)
        return !sequence->subObjects().empty();
    // What remains is cut, copy and remove, which all act on the selection.
    return !strips.selection().isEmpty();
}

void ClipboardMenuCommands::perform(Command command)
{
    // Asked again because an item's enabled state can lag behind by a turn while a refresh is
    // pending.
    if (!canPerform(command))
        return;
    QWidget *widget = focused();
    switch (target()) {
    case Target::text:
        TextField::of(widget).perform(command);
        return;
    case Target::pool:
        if (DocumentTreeView *tree = poolListOf(widget)) {
            // The other commands never get here, as canPerform refuses them for the pool.
            if (command == Command::remove)
                tree->deleteSelection();
            else if (command == Command::selectAll)
                tree->selectAll();
        }
        return;
    case Target::canvas:
        // canPerform looked at the document alone, so there may be no canvas on screen to act;
        // then nothing happens.
        if (ContainerView *canvas = editedCanvas(m_window, widget))
            canvas->perform(canvasCommand(command));
        return;
    }
}

void ClipboardMenuCommands::refresh()
{
    for (std::size_t i = 0; i < m_actions.size(); ++i)
        m_actions[i]->setEnabled(canPerform(Command(i)));
}
