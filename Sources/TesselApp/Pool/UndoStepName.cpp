/*
 * Registers an undo handler that sets a step's action name and registers itself afresh on each
 * run, doing nothing once the document or application is gone or on another thread.
 */
#include "TesselApp/Pool/UndoStepName.h"

#include "TesselApp/Document/TesselDocument.h"

#include <TesselCore/TCUndoManager.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

void registerUndoStepName(const QPointer<TesselDocument> &document, const std::shared_ptr<const QString> &name)
{
    TCUndoManager *undo = document ? document->undoManager.data() : nullptr;
    if (undo == nullptr || !name)
        return;
    // The handler holds `name`, which keeps the address used as its target alive.
    undo->registerUndo(name.get(), [document, name] {
        const QCoreApplication *app = QCoreApplication::instance();
        if (!document || app == nullptr || QThread::currentThread() != app->thread())
            return;
        registerUndoStepName(document, name);
        if (TCUndoManager *running = document->undoManager)
            running->setActionName(*name);
    });
}
