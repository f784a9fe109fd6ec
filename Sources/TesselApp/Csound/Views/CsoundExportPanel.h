#pragma once

#include "TesselApp/Shell/FilePanelService.h"
#include "TesselApp/Shell/Views/ApplicationHooks.h"

#include <optional>

class QWidget;

/// The save panel of File ▸ Export Csound…: the destination, the format (a score, or a complete
/// .csd) and, for a .csd, whether the patch's #include lines stay. It only asks.
class CsoundExportPanel
{
public:
    /// The request: "Format:" with the two items, the box off and enabled only for the .csd, and
    /// the name renamed by the extension rule at every switch.
    static FilePanelService::SaveRequest request(const QString &proposedName, const QString &startFolder = {});
    /// The answers of the installed panel; none when cancelled.
    static std::optional<CsoundExportChoice> run(
        const QString &proposedName, QWidget *window = nullptr, const QString &startFolder = {});
    /// The choice an answer stands for.
    static CsoundExportChoice choice(const FilePanelService::SaveAnswer &answer);
};
