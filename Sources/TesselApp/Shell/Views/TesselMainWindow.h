#pragma once

#include <QtWidgets/QMainWindow>

class QAction;
class QMenu;

/// The document window's frame. It grows its panes as the areas arrive; for now it carries the
/// title, the File menu and the Quit command.
class TesselMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit TesselMainWindow(QWidget *parent = nullptr);

    /// The File menu; its last entry is Quit.
    QMenu *fileMenu() const { return m_fileMenu; }
    QAction *quitAction() const { return m_quitAction; }

signals:
    /// The Quit command was chosen (menu or Ctrl+Q); the application decides how to end.
    void quitRequested();

private:
    QMenu *m_fileMenu = nullptr;
    QAction *m_quitAction = nullptr;
};
