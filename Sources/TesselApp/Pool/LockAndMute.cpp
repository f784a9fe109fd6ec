#include "TesselApp/Pool/DocumentPool.h"

#include "TesselApp/Document/MainThread.h"
#include "TesselApp/Document/TesselDocument.h"

#include <TesselCore/ObjectModel/Alias.h>
#include <TesselCore/TCUndoManager.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QThread>

void DocumentPool::setObjectFlag(const QString &nodeID, const char *key, bool on, bool restoringPlainFile)
{
    const TesselObjectPtr object = m_document.objectIndex().value(nodeID);
    if (!object)
        return;
    // A plain file has no lock or mute of its own, but a stored flag can still be cleared. Its undo
    // puts the flag back, so undo and redo keep alternating; a file without the flag has nothing
    // to clear and gets no step.
    const bool plainFile = plainFileTypes().contains(object->getType());
    if (on) {
        if (plainFile && !restoringPlainFile)
            return;
        object->setValueForKey(TCValue(true), TCKey(key));
    } else {
        if (plainFile && !object->valueForKey(QLatin1StringView(key)).boolValue())
            return;
        object->removeObjectForKey(TCKey(key));
    }
    treeRefresh();
    valueRefresh();
    structureRefresh();

    TCUndoManager *undo = m_document.undoManager;
    if (undo == nullptr)
        return;
    // Other objects are not compared with their previous value: the undo always switches to the
    // opposite, and it registers the redo itself by calling back in here.
    const QPointer<TesselDocument> document(&m_document);
    const QByteArray flag(key);
    undo->registerUndo(&m_document, [document, nodeID, flag, on, plainFile] {
        if (!document || !isOnMainThread())
            return;
        document->pool().setObjectFlag(nodeID, flag.constData(), !on, plainFile);
    });
    // The undo and the redo of a step keep its name: "Redo Lock" locks again.
    if (undo->isUndoing() || undo->isRedoing())
        return;
    undo->setActionName(qstrcmp(key, "locked") == 0
            ? (on ? QCoreApplication::translate("Pool", "Lock") : QCoreApplication::translate("Pool", "Unlock"))
            : (on ? QCoreApplication::translate("Pool", "Mute") : QCoreApplication::translate("Pool", "Unmute")));
}

void DocumentPool::setLocked(const QString &nodeID, bool locked)
{
    setObjectFlag(nodeID, "locked", locked);
}

void DocumentPool::setMuted(const QString &nodeID, bool muted)
{
    setObjectFlag(nodeID, "muted", muted);
}

bool DocumentPool::isLockedThroughAliases(const TesselObjectPtr &object)
{
    if (!object)
        return false;
    if (object->isEffectivelyLocked())
        return true;
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    for (const std::shared_ptr<Alias> &leaf : cachedAliasLeaves(object)) {
        const TCValue targetID = leaf->targetID();
        if (!targetID.isText())
            continue;
        const TesselObjectPtr target = index.value(targetID.text());
        if (target && target->isEffectivelyLocked())
            return true;
    }
    return false;
}
