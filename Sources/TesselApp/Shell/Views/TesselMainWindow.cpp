#include "TesselApp/Shell/Views/TesselMainWindow.h"

#include <QtGui/QAction>
#include <QtWidgets/QMenuBar>

TesselMainWindow::TesselMainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Tessel"));
    setObjectName(QStringLiteral("TesselMainWindow"));
    resize(1280, 800);

    m_fileMenu = menuBar()->addMenu(tr("&File"));
    auto *quit = m_fileMenu->addAction(tr("&Quit Tessel"));
    m_quitAction = quit;
    // Ctrl+Q whatever the platform theme binds to its standard Quit key (some bind none).
    QList<QKeySequence> quitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
    if (!quitKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Q)))
        quitKeys.prepend(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcuts(quitKeys);
    quit->setShortcutContext(Qt::ApplicationShortcut);
    quit->setObjectName(QStringLiteral("quitAction"));
    addAction(quit); // the shortcut works while the menu bar is hidden, too
    connect(quit, &QAction::triggered, this, &TesselMainWindow::quitRequested);
}
