/*
 * Carries out the user's answers to the document's prompts: locating or dismissing a missing
 * Csound file, and accepting the offer to turn a sequence into an automation object. Each answer
 * clears its pending request before doing anything else, so a request is answered once. The
 * missing-file answers then queue the next announcement, which walks through the files one prompt
 * at a time. The conversion reports its failures through errorMessage, and only a successful one
 * touches the model, the pool and the strips.
 */
#include "TesselApp/Document/DocumentNotices.h"

#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Shell/FilePanelService.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselPluginAPI/Functions/TesselFunctionContext.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

DocumentNotices::DocumentNotices(TesselDocument &document)
    : m_document(document)
{ }

DocumentNotices::~DocumentNotices() = default;

namespace {

/// The last component of a path, a trailing slash ignored.
QString lastPathComponent(QString path)
{
    // "/a/b/" becomes "/a/b" and yields "b"; a lone "/" is kept by the size test and yields an
    // empty name.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path.mid(path.lastIndexOf(u'/') + 1);
}

/// The announcement of the next missing file runs on a later turn and not at all once the
/// document is gone.
void queueNextMissingFileAnnouncement(TesselDocument &document)
{
    // The document is the context object, so Qt discards the queued call when the document is
    // destroyed first, and the captured reference is never used after that.
    QMetaObject::invokeMethod(
        &document, [&document] { document.announceMissingCsoundFiles(); }, Qt::QueuedConnection);
}

} // namespace

QString DocumentNotices::locatePanelMessage(const CsoundDocumentPatch::MissingFile &missingFile)
{
    const QString what = missingFile.kind == CsoundDocumentPatch::MissingFile::Kind::matrix
        ? QStringLiteral("p-field matrix file")
        : QStringLiteral("patch file");
    return QStringLiteral("Locate the ") + what + QStringLiteral(" \"") + lastPathComponent(missingFile.path) + u'"';
}

QString DocumentNotices::locateStartFolder(
    const CsoundDocumentPatch::MissingFile &missingFile, const std::optional<QString> &documentPath)
{
    QString path = missingFile.path;
    // With its trailing slash, "/a/b/" would give "/a/b" as the folder instead of the containing
    // "/a".
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const QFileInfo recorded(path);
    if (!path.isEmpty() && recorded.dir().exists())
        return recorded.absolutePath();
    // The recorded folder is gone or unknown, so the panel starts beside the document; a document
    // without a path gives an empty string.
    if (documentPath)
        return QFileInfo(*documentPath).absolutePath();
    return QString();
}

void DocumentNotices::dismissMissingCsoundFile()
{
    m_document.csound().setCsoundMissingFile(std::nullopt);
    queueNextMissingFileAnnouncement(m_document);
}

void DocumentNotices::locateMissingCsoundFile(const CsoundDocumentPatch::MissingFile &missingFile)
{
    m_document.csound().setCsoundMissingFile(std::nullopt);
    FilePanelService *panels = filePanels != nullptr ? filePanels : FilePanelService::installed();
    std::optional<QString> chosen;
    if (panels != nullptr)
        chosen = panels->chooseFileToOpen(
            locatePanelMessage(missingFile), locateStartFolder(missingFile, m_document.currentDocumentURL()));
    if (chosen && !chosen->isEmpty()) {
        CsoundDocumentPatch &patch = m_document.csound().csoundPatch();
        if (missingFile.kind == CsoundDocumentPatch::MissingFile::Kind::matrix)
            patch.chooseMatrixFile(*chosen);
        else
            patch.choosePatchFile(*chosen);
    }
    // Reached after a cancelled panel or without any panel service too, so one skipped file does
    // not hold up the prompts for the others.
    queueNextMissingFileAnnouncement(m_document);
}

void DocumentNotices::confirmSeq2AutoOffer()
{
    if (!m_pendingSeq2AutoOffer.canConvert<Seq2AutoOffer>())
        return;
    const Seq2AutoOffer offer = m_pendingSeq2AutoOffer.value<Seq2AutoOffer>();
    // The offer was copied out first, since this write replaces the variant that held it. A
    // conversion that fails below does not bring the offer back.
    setPendingSeq2AutoOffer(QVariant());

    // The offer holds only an id, and the sequence may have been deleted since; an id not in the
    // index gives a null pointer.
    const TesselObjectPtr sequence = m_document.objectIndex().value(offer.objectID);
    if (!sequence) {
        setErrorMessage(QStringLiteral("Couldn't convert \"") + offer.objectName
            + QStringLiteral("\" \u2014 it no longer exists."));
        return;
    }
    const FunctionPtr function = TesselFunctionRegistry::makeFunctionNamed(QStringLiteral("Seq2Auto"));
    if (!function)
        return;
    const auto context = std::make_shared<TesselBasicFunctionContext>();
    function->setContext(context);
    function->setInputObject(sequence, QStringLiteral("source"));
    function->perform();
    const TesselObjectPtr automation = function->output();
    if (!automation) {
        // The first reported error wins over the first notice, and this text remains when the
        // function reported neither.
        QString reason = QStringLiteral("no output produced");
        if (!context->reportedErrors().isEmpty())
            reason = context->reportedErrors().first();
        else if (!context->reportedNotices().isEmpty())
            reason = context->reportedNotices().first();
        setErrorMessage(QStringLiteral("Couldn't convert \"") + offer.objectName + QStringLiteral("\": ") + reason);
        return;
    }

    DocumentStrips &strips = m_document.strips();
    // Stays empty when the strip or the layer has gone since the offer was made; the new object is
    // still added to the document in that case.
    std::optional<QString> layerType;
    if (const Strip *strip = strips.strip(offer.stripID)) {
        for (const StripLayer &layer : strip->layers)
            if (layer.id == offer.layerID)
                layerType = layer.containerType;
    }
    strips.prepareCurvePoints(automation, layerType, offer.stripID, true);

    m_document.model().objects().push_back(automation);
    m_document.pool().resetAfterStructuralEdit();
    // Adding the object registers no undo step, and the load below registers none when its strip
    // or layer has gone: without this the document would not count as edited and could close
    // without the new object.
    m_document.markEditedOutsideUndo();

    // Receives ids rather than the object, so it comes after the object has joined the model.
    strips.loadObject(automation->uuid(), offer.stripID, offer.layerID);
}
