#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>

class QVBoxLayout;
class QWidget;

/// The small floating window of the long tasks: one row per task (name, message, a bar and its
/// percentage or a spinner, Cancel where the task can be cancelled). It comes up with the first
/// task, titled with the one task's message or "Working…", hides with the last, giving the focus
/// back to the window that had it, and stays hidden while Tessel is not the active application.
class LoadProgressWindowController : public QObject
{
    Q_OBJECT

public:
    static LoadProgressWindowController &shared();

    QWidget *window() const { return m_window; }
    /// Shows the list as it is now (called on every change of the list).
    void refresh();

private:
    LoadProgressWindowController();
    void rebuildRows();
    void hideAndGiveBackFocus();

    QPointer<QWidget> m_window;
    QVBoxLayout *m_rows = nullptr;
    QPointer<QWidget> m_focusBefore;
    /// The windows that had the focus, the latest first; closed ones drop out by themselves.
    QList<QPointer<QWidget>> m_recentlyActive;
};
