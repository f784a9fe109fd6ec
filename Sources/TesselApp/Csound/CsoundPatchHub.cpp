/*
 * Keeps one process-wide pointer to the current patch; clearing goes through the setter, so
 * listeners are told as well.
 */
#include "TesselApp/Csound/CsoundPatchHub.h"

#include "TesselApp/Csound/CsoundDocumentPatch.h"

CsoundPatchHub &CsoundPatchHub::shared()
{
    // The hub is never deleted, so it stays usable during static destruction.
    static CsoundPatchHub *hub = new CsoundPatchHub;
    return *hub;
}

void CsoundPatchHub::setPatch(CsoundDocumentPatch *patch)
{
    if (m_patch == patch)
        return;
    m_patch = patch;
    emit patchChanged();
}

void CsoundPatchHub::clearIfShowing(const CsoundDocumentPatch *patch)
{
    if (m_patch != nullptr && m_patch.data() == patch)
        setPatch(nullptr);
}
