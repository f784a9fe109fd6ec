#pragma once

#include "TesselApp/MainWindow/Views/DocumentMenuContext.h"

#include <QtCore/QList>
#include <QtCore/QObject>

class QAction;
class QMenu;

/// Puts the pool commands into the Edit menu, in front of `before` (Preferences…), and builds them
/// afresh from the window's document each time the menu opens.
class PoolMenuCommands : public QObject
{
    Q_OBJECT

public:
    PoolMenuCommands(QMenu &editMenu, QAction *before, DocumentMenuContext context, QObject *parent = nullptr);

    /// The actions of the last build, in menu order.
    const QList<QAction *> &actions() const { return m_actions; }
    void rebuild();

private:
    QMenu &m_menu;
    QAction *m_before;
    DocumentMenuContext m_context;
    QMenu *m_holder = nullptr;
    QList<QAction *> m_actions;
};
