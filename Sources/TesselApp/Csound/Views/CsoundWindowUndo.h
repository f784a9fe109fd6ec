#pragma once

#include "TesselApp/Shell/ActiveWindowUndo.h"

#include <QtCore/QObject>

class QAction;
class QWidget;
class TCUndoManager;

/// A Csound window's own undo steps: a manager on the window's content with Undo and Redo actions
/// (Ctrl+Z, Ctrl+Shift+Z) named after the step. A focused text field keeps its own undo.
class CsoundWindowUndo : public QObject
{
    Q_OBJECT

public:
    /// The widget property under which a window (or its content) names its undo manager.
    static constexpr const char *property = "tesselUndoManager";

    explicit CsoundWindowUndo(QWidget *content);

    TCUndoManager &manager() const { return *m_manager; }
    QAction *undoAction() const { return m_undo; }
    QAction *redoAction() const { return m_redo; }
    /// Undo and Redo answer their keys in `sheet` too, a window of its own whose edits are this
    /// manager's steps.
    void takeKeysIn(QWidget *sheet);

    /// The manager `window` answers: its own or its content's; for a sheet (a dialog with a parent) its
    /// parent window's. None for any other window.
    static TCUndoManager *managerOf(QWidget *window);

private:
    void updateActions();

    TCUndoManager *m_manager;
    QAction *m_undo;
    QAction *m_redo;
};

/// The application's answer to `ActiveWindowUndo`: the manager of `QApplication::activeWindow()`.
class ActiveCsoundWindowUndo : public ActiveWindowUndo
{
public:
    TCUndoManager *undoManager() override;
};
