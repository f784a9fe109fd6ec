#include "TesselApp/Document/TesselDocument.h"

#include "TesselApp/Csound/CsoundDocumentPatch.h"
#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Pool/DocumentPool.h"

#include <QtCore/QTimer>

void TesselDocument::startWatchingLinkedFiles()
{
    DocumentPool &objects = pool();
    if (objects.missingFileWatch != nullptr)
        return;
    objects.lastMissingLinkedPaths = inspector().missingLinkedPaths();
    playback().noteReadinessSetupChange();
    // Owned by the document and stopped by its teardown; each tick checks the disk on this thread.
    auto *watch = new QTimer(this);
    watch->setInterval(linkedFileWatchIntervalMilliseconds);
    const QPointer<TesselDocument> self(this);
    connect(watch, &QTimer::timeout, watch, [self] {
        if (!self)
            return;
        self->inspector().checkLinkedFiles();
        // An orchestra edited in another program changes which events its strips can play: the
        // readiness follows it now, not at the next Play.
        self->csound().csoundPatch().reloadIfChangedOnDisk();
    });
    watch->start();
    objects.missingFileWatch = watch;
}
