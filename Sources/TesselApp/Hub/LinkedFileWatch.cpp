#include "TesselApp/Document/TesselDocument.h"

#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Pool/DocumentPool.h"

#include <QtCore/QTimer>

void TesselDocument::startWatchingLinkedFiles()
{
    DocumentPool &objects = pool();
    if (objects.missingFileWatch != nullptr)
        return;
    objects.lastMissingLinkedPaths = inspector().missingLinkedPaths();
    // Owned by the document and stopped by its teardown; each tick checks the disk on this thread.
    auto *watch = new QTimer(this);
    watch->setInterval(linkedFileWatchIntervalMilliseconds);
    const QPointer<TesselDocument> self(this);
    connect(watch, &QTimer::timeout, watch, [self] {
        if (self)
            self->inspector().checkLinkedFiles();
    });
    watch->start();
    objects.missingFileWatch = watch;
}
