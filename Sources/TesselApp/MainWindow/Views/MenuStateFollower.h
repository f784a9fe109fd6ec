#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <functional>

class QMenu;
class TCUndoManager;
class TesselDocument;

/// Keeps the menus of one document window built for the document and selection as they are now.
/// Assistive tools read the actions of menus that never opened, so a menu that only rebuilds as
/// it is about to show would tell them stale enabled states and titles. Every change of the
/// selection, the strips or the document, and every undo step, asks for one rebuild on the next
/// turn; a menu that is open is left to rebuild when it opens again.
class MenuStateFollower : public QObject
{
    Q_OBJECT

public:
    MenuStateFollower(TesselDocument &document, TCUndoManager &undoManager, QObject *parent = nullptr);

    /// `rebuild` refreshes `menu`; it runs whenever the state changes while the menu is closed.
    void follow(QMenu &menu, std::function<void()> rebuild);
    /// Rebuilds every closed menu now.
    void refreshNow();

private:
    struct Followed
    {
        QPointer<QMenu> menu;
        std::function<void()> rebuild;
    };
    QList<Followed> m_followed;
    QTimer m_pending;
};
