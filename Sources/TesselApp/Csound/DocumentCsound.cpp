/*
 * Sets up a document's Csound patch and its prewarm timer, hands the patch to the background
 * preparer, and carries out the user's answer to a missing file. Locating or dismissing starts by
 * clearing the current missing file and ends by queuing the document's next announcement, so
 * missing files are dealt with one after another. A chosen path goes to the patch as matrix or
 * patch file by the recorded kind.
 */
#include "TesselApp/Csound/DocumentCsound.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Shell/FilePanelService.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

DocumentCsound::DocumentCsound(TesselDocument &document)
    : m_document(document)
    , m_patch(std::make_unique<CsoundDocumentPatch>())
    , m_preparer(std::make_shared<CsoundPreparer>())
{
    // Single-shot, so a start leads to at most one sampling, and a new start while it waits begins
    // the delay anew.
    csoundAutomationCache.pendingPrewarm.setSingleShot(true);
    csoundAutomationCache.pendingPrewarm.setInterval(prewarmDelayMilliseconds);
    connect(&csoundAutomationCache.pendingPrewarm, &QTimer::timeout, &document, [this] {
        // Tested when the timer fires, since playback may have begun during the delay; with no
        // rate stored there is nothing to sample at.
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

namespace {

/// The last component of a path, a trailing slash ignored.
QString lastPathComponent(QString path)
{
    // "/a/b/" gives "b"; "/" alone is kept by the size test and gives an empty name.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path.mid(path.lastIndexOf(u'/') + 1);
}

/// The announcement of the next missing file runs on a later turn and not at all once the
/// document is gone.
void queueNextMissingFileAnnouncement(TesselDocument &document)
{
    QMetaObject::invokeMethod(
        &document, [&document] { document.announceMissingCsoundFiles(); }, Qt::QueuedConnection);
}

} // namespace

QString DocumentCsound::locatePanelMessage(const CsoundDocumentPatch::MissingFile &missingFile)
{
    const QString what = missingFile.kind == CsoundDocumentPatch::MissingFile::Kind::matrix
        ? QStringLiteral("p-field matrix file")
        : QStringLiteral("patch file");
    return QStringLiteral("Locate the ") + what + QStringLiteral(" \"") + lastPathComponent(missingFile.path) + u'"';
}

QString DocumentCsound::locateStartFolder(
    const CsoundDocumentPatch::MissingFile &missingFile, const std::optional<QString> &documentPath)
{
    QString path = missingFile.path;
    // With the slash left on, Qt would take "/a/b/" as a nameless file inside b and give "/a/b" as
    // its folder instead of "/a".
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const QFileInfo recorded(path);
    // An empty path has to be excluded, since its folder would count as the current directory.
    if (!path.isEmpty() && recorded.dir().exists())
        return recorded.absolutePath();
    if (documentPath)
        return QFileInfo(*documentPath).absolutePath();
    return QString();
}

void DocumentCsound::dismissMissingCsoundFile()
{
    setCsoundMissingFile(std::nullopt);
    queueNextMissingFileAnnouncement(m_document);
}

void DocumentCsound::locateMissingCsoundFile(const CsoundDocumentPatch::MissingFile &missingFile)
{
    setCsoundMissingFile(std::nullopt);
    FilePanelService *panels = filePanels != nullptr ? filePanels : FilePanelService::installed();
    std::optional<QString> chosen;
    if (panels != nullptr)
        chosen = panels->chooseFileToOpen(
            locatePanelMessage(missingFile), locateStartFolder(missingFile, m_document.currentDocumentURL()));
    // A cancelled panel, an absent panel service and an empty answer leave the patch as it was.
    if (chosen && !chosen->isEmpty()) {
        CsoundDocumentPatch &patch = csoundPatch();
        if (missingFile.kind == CsoundDocumentPatch::MissingFile::Kind::matrix)
            patch.chooseMatrixFile(*chosen);
        else
            patch.choosePatchFile(*chosen);
    }
    queueNextMissingFileAnnouncement(m_document);
}
