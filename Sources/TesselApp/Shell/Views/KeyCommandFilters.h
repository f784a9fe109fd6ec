#pragma once

#include <QtCore/QObject>
#include <QtGui/QKeySequence>

class QKeyEvent;
class QWindow;

/// The application's key commands without menu items, each an application event filter: it
/// accepts its key's shortcut override (so no menu shortcut takes the key), then acts on the key
/// press as it reaches a window and consumes it. Install each once on the application.

/// Ctrl+. acts as Escape: the press and its release go to the window as Escape keys, the repeat
/// flag kept. In a full-screen window only while a modal dialog is up.
class CancelKeyFilter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    /// The key; held keys other than its own defeat it, the keypad flag does not.
    static QKeySequence sequence();
    static bool matches(const QKeyEvent &event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

/// F11 toggles full screen of the active window, unless a modal dialog or sheet is up.
/// Document windows always may; windows shown over full screen never; others only when resizable.
class FullScreenKeyFilter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    /// The key; held keys other than its own defeat it, the keypad flag does not.
    static QKeySequence sequence();
    static bool matches(const QKeyEvent &event);
    /// Toggles when the window may go full screen; false when the key is passed on.
    static bool toggle(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

/// Ctrl+Alt+Shift+P shows or hides the private components, with one event sound for hiding and another
/// for showing; held keys toggle once.
class PrivateComponentsKeyFilter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    /// The key; held keys other than its own defeat it, the keypad flag does not.
    static QKeySequence sequence();
    static bool matches(const QKeyEvent &event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
