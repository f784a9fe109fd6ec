/*
 * Turns signals from a document's pool, strips, edit ticker and undo manager into calls of the
 * rebuild functions registered with follow. A signal only starts a zero-interval timer; its
 * timeout runs refreshNow once control is back in the event loop.
 */
#include "TesselApp/MainWindow/Views/MenuStateFollower.h"

#include "TesselApp/Document/EditRevisionTicker.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/TCUndoManager.h>

#include <QtWidgets/QMenu>

MenuStateFollower::MenuStateFollower(TesselDocument &document, TCUndoManager &undoManager, QObject *parent)
    : QObject(parent)
{
    m_pending.setSingleShot(true);
    m_pending.setInterval(0);
    connect(&m_pending, &QTimer::timeout, this, &MenuStateFollower::refreshNow);
    // Starting a timer that is already running restarts it, so ten signals within one turn still
    // end in a single refreshNow.
    const auto later = [this] { m_pending.start(); };
    DocumentPool &pool = document.pool();
    connect(&pool, &DocumentPool::selectedTreeNodeIDsChanged, this, later);
    connect(&pool, &DocumentPool::structureRevisionChanged, this, later);
    DocumentStrips &strips = document.strips();
    for (auto signal :
        {&DocumentStrips::stripsChanged, &DocumentStrips::activeStripIDChanged, &DocumentStrips::selectionChanged})
        connect(&strips, signal, this, later);
    connect(&document.editTicker(), &EditRevisionTicker::tickChanged, this, later);
    connect(&undoManager, &TCUndoManager::changeCountChanged, this, later);
    for (auto signal :
        {&TCUndoManager::didUndoChange, &TCUndoManager::didRedoChange, &TCUndoManager::didCloseUndoGroup})
        connect(&undoManager, signal, this, later);
}

void MenuStateFollower::follow(QMenu &menu, std::function<void()> rebuild)
{
    m_followed.append({&menu, std::move(rebuild)});
}

void MenuStateFollower::refreshNow()
{
    // A menu deleted since follow leaves a null pointer and is passed over. A rebuild must not
    // call follow, since appending can move the entries being walked.
    for (const Followed &followed : std::as_const(m_followed))
        if (followed.menu && !followed.menu->isVisible())
            followed.rebuild();
}
