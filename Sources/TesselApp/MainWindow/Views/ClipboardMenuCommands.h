#pragma once

#include "TesselApp/MainWindow/Views/DocumentMenuContext.h"

#include <QtCore/QList>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <array>

class QAction;
class QMenu;
class QWidget;

/// Cut, Copy, Paste, Delete and Select All at the head of the Edit menu, in front of the pool
/// commands. Each goes to the view that has the keyboard, as the desktop's programs do: the text
/// field being typed into, the pool's list, else the canvas of the edited layer; each is enabled
/// for what that view can do. The states follow the focus, the selections, the document and both
/// clipboards as they change, not as the menu opens: assistive tools read menus never opened.
class ClipboardMenuCommands : public QObject
{
    Q_OBJECT

public:
    enum class Command
    {
        cut,
        copy,
        paste,
        remove,
        selectAll,
    };
    /// Which view the commands go to.
    enum class Target
    {
        text,
        pool,
        canvas,
    };

    /// Puts the items into `editMenu` in front of `before`, with a separator after them.
    ClipboardMenuCommands(
        QWidget &window, QMenu &editMenu, QAction *before, DocumentMenuContext context, QObject *parent = nullptr);

    QAction *action(Command command) const { return m_actions[std::size_t(command)]; }
    Target target() const;
    /// Whether the target can carry the command out now.
    bool canPerform(Command command) const;
    /// Carries the command out on the target, when it can.
    void perform(Command command);
    /// Sets every item's enabled state for the target as it stands.
    void refresh();

private:
    /// The widget that last had the keyboard in the window, the menus themselves left out.
    QWidget *focused() const;
    void follow(QWidget *now);
    void refreshLater();

    QWidget &m_window;
    DocumentMenuContext m_context;
    std::array<QAction *, 5> m_actions{};
    QPointer<QWidget> m_focused;
    /// The focused text field's signals, which change what it can cut and copy.
    QList<QMetaObject::Connection> m_fieldConnections;
    QTimer m_pending;
};
