/*
 * Turns the formats of CsoundExportNames into a save panel request, and the panel's answer back
 * into an export choice; run() joins the two around the installed panel.
 */
#include "TesselApp/Csound/Views/CsoundExportPanel.h"

#include "TesselApp/Csound/CsoundExportNames.h"

FilePanelService::SaveRequest CsoundExportPanel::request(const QString &proposedName, const QString &startFolder)
{
    FilePanelService::SaveRequest request;
    request.startFolder = startFolder;
    FilePanelService::SaveAccessory accessory;
    accessory.label = QStringLiteral("Format:");
    // Each pass appends to both lists, so an item and the state of its check box share one index.
    for (const CsoundExportNames::Item &item : CsoundExportNames::items()) {
        accessory.items.append({item.title, item.extension});
        accessory.checkBoxEnabled.append(item.format == CsoundExport::Format::csd);
    }
    accessory.checkBoxTitle = CsoundExportNames::checkBoxTitle();
    accessory.checkBoxToolTip = CsoundExportNames::checkBoxToolTip();
    accessory.rename = &CsoundExportNames::renamed;
    // The starting name, filter and suffix all use the first item's extension, so that they agree;
    // an extension of "csd" gives a filter ending in " (*.csd)". The list must not be empty, as
    // first() needs an element.
    const QString first = CsoundExportNames::items().first().extension;
    request.proposedName = CsoundExportNames::renamed(proposedName, first);
    request.nameFilters = {CsoundExportNames::items().first().title + QStringLiteral(" (*.") + first + u')'};
    request.defaultSuffix = first;
    request.accessory = accessory;
    return request;
}

CsoundExportChoice CsoundExportPanel::choice(const FilePanelService::SaveAnswer &answer)
{
    const CsoundExport::Format format = CsoundExportNames::format(answer.item);
    return CsoundExportChoice{answer.path, format, CsoundExportNames::keepIncludes(format, answer.checked)};
}

std::optional<CsoundExportChoice> CsoundExportPanel::run(
    const QString &proposedName, QWidget *, const QString &startFolder)
{
    FilePanelService *panels = FilePanelService::installed();
    // A missing panel, a cancelled one and an empty path all end as no choice, so the caller can't
    // tell them apart.
    if (panels == nullptr)
        return std::nullopt;
    const std::optional<FilePanelService::SaveAnswer> answer
        = panels->chooseSaveDestinationWithAccessory(request(proposedName, startFolder));
    if (!answer || answer->path.isEmpty())
        return std::nullopt;
    return choice(*answer);
}
