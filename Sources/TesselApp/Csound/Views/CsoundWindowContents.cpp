/*
 * Plugs the Csound windows into the application's shared hooks: install() puts a content factory
 * in front of the one already there, sets the export panel and registers a single undo answer,
 * which uninstall() takes back.
 */
#include "TesselApp/Csound/Views/CsoundWindowContents.h"

#include "TesselApp/Csound/Views/CsoundExportPanel.h"
#include "TesselApp/Csound/Views/CsoundInstrumentMatrixView.h"
#include "TesselApp/Csound/Views/CsoundPFieldMatrixView.h"
#include "TesselApp/Csound/Views/CsoundPatchEditorView.h"
#include "TesselApp/Csound/Views/CsoundWindowUndo.h"
#include "TesselApp/Shell/Views/ApplicationHooks.h"

namespace CsoundWindowContents {

namespace {
ActiveCsoundWindowUndo answer;
}

void install()
{
    ApplicationHooks &hooks = ApplicationHooks::shared();
    // The earlier factory is captured before the assignment replaces it, so other identifiers
    // still reach it.
    hooks.windowContents = [earlier = hooks.windowContents](const QString &identifier) -> QWidget * {
        if (identifier == u"csoundPatchEditor")
            return new CsoundPatchEditorView;
        if (identifier == u"csoundPFieldMatrix")
            return new CsoundPFieldMatrixView;
        if (identifier == u"csoundInstrumentMatrix")
            return new CsoundInstrumentMatrixView;
        return earlier ? earlier(identifier) : nullptr;
    };
    hooks.csoundExportPanel = &CsoundExportPanel::run;
    ActiveWindowUndo::install(&answer);
}

void uninstall()
{
    // Another answer installed in the meantime stays in place.
    if (ActiveWindowUndo::installed() == &answer)
        ActiveWindowUndo::install(nullptr);
}

} // namespace CsoundWindowContents
