#pragma once

#include "TesselApp/MainWindow/Views/DocumentMenuContext.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

class QAction;
class QMenu;

/// Puts the pool commands into the Edit menu, in front of `before` (Preferences…), and builds them
/// from the window's document when the menu opens and whenever the document or selection changes;
/// a build that would read the same for the same selection keeps the actions.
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
    /// What the last build showed, and for which selection of the pool and of events.
    QString m_built;
    QSet<QString> m_builtPool;
    QSet<QString> m_builtEvents;
    QList<QAction *> m_actions;
};
