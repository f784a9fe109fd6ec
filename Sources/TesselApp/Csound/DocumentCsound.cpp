#include "TesselApp/Csound/DocumentCsound.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Strips/DocumentStrips.h"

DocumentCsound::DocumentCsound(TesselDocument &document)
    : m_document(document)
    , m_patch(std::make_unique<CsoundDocumentPatch>())
    , m_preparer(std::make_shared<CsoundPreparer>())
{
    csoundAutomationCache.pendingPrewarm.setSingleShot(true);
    csoundAutomationCache.pendingPrewarm.setInterval(prewarmDelayMilliseconds);
    connect(&csoundAutomationCache.pendingPrewarm, &QTimer::timeout, &document, [this] {
        if (m_document.playback().isPlaying() || !prewarmRate)
            return;
        csoundAutomationTables(prewarmRate->first, prewarmRate->second);
    });
}

DocumentCsound::~DocumentCsound()
{
    // A side-file edit marks nothing edited, so closing (or quitting) within the write delay
    // would otherwise lose it.
    m_patch->flushPendingWrites();
}

void DocumentCsound::prepareCsoundInBackground()
{
    if (!m_document.strips().hasStripsOfPlayerKind(QStringLiteral("csound")) || m_patch->source().isEmpty())
        return;
    m_preparer->prepare({m_patch->source(), m_patch->patchFileURL(), m_patch->effectiveIncludeDirs()});
}
