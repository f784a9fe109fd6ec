#pragma once

#include <QtWidgets/QMainWindow>

/// The document window's frame. It grows its panes as the areas arrive; for now it carries the
/// title, the File menu and the Quit command.
class TesselMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit TesselMainWindow(QWidget *parent = nullptr);

signals:
    /// The Quit command was chosen (menu or Ctrl+Q); the application decides how to end.
    void quitRequested();
};
