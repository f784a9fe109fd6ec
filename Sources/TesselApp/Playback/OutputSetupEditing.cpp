/*
 * Applies edits of the output setup to the document and pushes the routing to the audio host. An
 * edit is normalised first and dropped if nothing changes; otherwise it is stored, sent to a
 * playing host, made undoable, and followed by a new preparation of playback.
 */
#include "TesselApp/Playback/DocumentPlayback.h"

#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/ContainerTypes.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselPlayback/TesselAudioHost.h"

#include <TesselCore/TCUndoManager.h>

void DocumentPlayback::setOutputSetup(const OutputSetup &setup)
{
    // Zero and negative counts become 1, as does 1 itself.
    const qint64 channels = setup.channels < 2 ? 1 : setup.channels;
    const OutputSetup sized(channels, setup.ring, setup.routing);
    const OutputSetup normal = OutputSetup(sized.channels, sized.ring).withRouting(sized.routedOutputs());
    DocumentViewState &view = m_document.viewState();
    if (normal == view.outputSetup())
        return;
    // Taken before the view is overwritten, since both the undo step and the layout comparison
    // need the previous setup.
    const OutputSetup old = view.outputSetup();
    view.setOutputSetup(normal);
    if (m_isPlaying && routedHost)
        applyOutputRouting(*routedHost);

    const qint64 oldChannels = old.channels < 1 ? 1 : old.channels;
    // The ring flag counts only above two channels: toggling it at 2 keeps the layout, toggling it
    // at 4 changes it.
    const bool sameLayout = normal.channels == oldChannels && (normal.channels <= 2 || normal.ring == old.ring);
    const QString actionName = sameLayout ? QStringLiteral("Output Routing") : QStringLiteral("Output Setup");
    if (TCUndoManager *undo = m_document.undoManager) {
        // Undoing runs this same method, which registers the opposite edit in turn.
        undo->registerUndo(&m_document, [this, old] { setOutputSetup(old); });
        undo->setActionName(actionName);
    }
    if (!sameLayout) {
        QList<Strip> strips = m_document.strips().strips();
        bool cleared = false;
        for (Strip &strip : strips)
            if (ContainerTypes::isPanningStrip(strip) && strip.valueWindow) {
                strip.valueWindow.reset();
                cleared = true;
            }
        if (cleared)
            m_document.strips().setStrips(strips);
    }
    m_document.pool().setStructureRevision(m_document.pool().structureRevision() + 1);
    noteReadinessEdit();
    m_document.schedulePlaybackPreparation();
}

void DocumentPlayback::applyOutputRouting(TesselAudioHost &host)
{
    // Remembered so that a later edit during playback can reach the same host.
    routedHost = &host;
    const OutputSetup &setup = m_document.viewState().outputSetup();
    if (setup.isRoutedInOrder()) {
        host.setOutputChannelMap(std::nullopt);
        return;
    }
    host.setOutputChannelMap(setup.deviceChannelMap(host.deviceOutputChannelCount()));
}
