#pragma once

#include "TesselApp/MainWindow/Views/DocumentMenuContext.h"

#include <QtCore/QObject>

class QAction;
class QMenu;

/// The View menu's items: the column and notation preview toggles, the strip commands, the four
/// log windows, Reveal in Pool and Show Connections…. Titles and enabled states are taken again on
/// every change the window reports and before the menu shows; every action reads its inputs again.
class ViewMenuCommands : public QObject
{
    Q_OBJECT

public:
    ViewMenuCommands(QMenu &menu, DocumentMenuContext context, QObject *parent = nullptr);

    QAction *toggleInspectorAction() const { return m_toggleInspector; }
    QAction *togglePoolAction() const { return m_togglePool; }
    QAction *toggleNotationAction() const { return m_toggleNotation; }
    QAction *addStripAction() const { return m_addStrip; }
    QAction *duplicateStripAction() const { return m_duplicateStrip; }
    QAction *equalHeightsAction() const { return m_equalHeights; }
    QAction *defaultHeightsAction() const { return m_defaultHeights; }
    QAction *revealInPoolAction() const { return m_reveal; }
    QAction *showConnectionsAction() const { return m_connections; }
    /// "Player Log…", "Shell Output…", "Csound Log…", "Script Console…".
    const QList<QAction *> &logActions() const { return m_logs; }

    /// Takes the titles and enabled states again.
    void refresh();
    /// Follows the document's strips and selection from now on.
    void followDocument();

private:
    DocumentMenuContext m_context;
    QAction *m_toggleInspector = nullptr;
    QAction *m_togglePool = nullptr;
    QAction *m_toggleNotation = nullptr;
    QAction *m_addStrip = nullptr;
    QAction *m_duplicateStrip = nullptr;
    QAction *m_equalHeights = nullptr;
    QAction *m_defaultHeights = nullptr;
    QList<QAction *> m_logs;
    QAction *m_reveal = nullptr;
    QAction *m_connections = nullptr;
};
