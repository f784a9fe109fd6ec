#pragma once

#include <QtCore/QObject>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;
class TCUndoManager;

/// The Edit, View and Help menus of a document window's menu bar. Edit undoes and redoes the
/// window's named edits and opens the preferences; Help opens the help window and the links of
/// `ApplicationHooks`, then About and the update check (Linux has no application menu).
class ApplicationMenus : public QObject
{
    Q_OBJECT

public:
    /// Appends Edit and View to the bar.
    ApplicationMenus(QMenuBar &menuBar, TCUndoManager &undoManager);

    /// Appends Help; called once the window's other menus are on the bar.
    void addHelpMenu();

    QMenu *editMenu() const { return m_edit; }
    /// Hidden until an item is added to it.
    QMenu *viewMenu() const { return m_view; }
    QMenu *helpMenu() const { return m_help; }
    QAction *undoAction() const { return m_undo; }
    QAction *redoAction() const { return m_redo; }
    QAction *preferencesAction() const { return m_preferences; }

    /// The user manual in the desktop's PDF viewer; the "Manual Not Found" alert when this build has
    /// none, and an alert with the file's path when nothing on the desktop opens it.
    static void openUserManual();
    /// What that alert says: where the file is and how to read it.
    static QString manualNotOpenedText(const QString &path);

protected:
    static void showManualAlert(QWidget *over, const QString &name, const QString &text, const QString &informativeText);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateUndoItems();

    QMenuBar &m_menuBar;
    TCUndoManager &m_undoManager;
    QMenu *m_edit = nullptr;
    QMenu *m_view = nullptr;
    QMenu *m_help = nullptr;
    QAction *m_undo = nullptr;
    QAction *m_redo = nullptr;
    QAction *m_preferences = nullptr;
};
