/*
 * Asks for a destination through the installed panel service and passes the chosen path to the
 * document's pool.
 */
#include "TesselApp/MainWindow/FFTExportPanel.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/MainWindow/ImporterFileFilters.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Shell/FilePanelService.h"

#include <QtCore/QPointer>

namespace FFTExportPanel {

QString proposedName(TesselDocument &document, const QString &objectID)
{
    // The fallback is for a missing node only; a node with an empty name proposes an empty name.
    const std::optional<TesselNode> node = document.pool().treeNode(objectID);
    return node ? node->name : QStringLiteral("spectrum");
}

void run(TesselDocument &document, const QString &objectID)
{
    FilePanelService *panels = FilePanelService::installed();
    if (!panels)
        return;
    FilePanelService::SaveRequest request;
    request.message = message;
    request.proposedName = proposedName(document, objectID);
    request.nameFilters = ImporterFileFilters::filters(ImporterFileFilters::Importer::fft);
    request.defaultSuffix = QStringLiteral("tesselfft");
    // The answer may come when the document is already gone; the pointer is then null and nothing
    // is written. The id is captured by copy because the caller's string need not live that long.
    const QPointer<TesselDocument> weak(&document);
    panels->beginChoosingSaveDestination(request, [weak, objectID](const std::optional<QString> &chosen) {
        // The document words success and failure as its notice.
        if (weak && chosen)
            weak->pool().exportFFTFile(objectID, *chosen);
    });
}

} // namespace FFTExportPanel
