#include "TesselApp/Inspector/DocumentInspector.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Pool/DocumentPool.h"

#include <QtCore/QFileInfo>

namespace {

void collectMissing(const TesselObject &object, QSet<QString> &missing)
{
    const TCValue *path = object.dictionary().find(u"filePath");
    if (path != nullptr && path->isText() && !path->textView().isEmpty() && !QFileInfo::exists(path->text()))
        missing.insert(path->text());
    for (const TesselObjectPtr &child : object.subObjects())
        collectMissing(*child, missing);
}

} // namespace

QSet<QString> DocumentInspector::missingLinkedPaths() const
{
    QSet<QString> missing;
    for (const TesselObjectPtr &root : std::as_const(m_document.model()).objects())
        collectMissing(*root, missing);
    return missing;
}

void DocumentInspector::checkLinkedFiles()
{
    QSet<QString> missing = missingLinkedPaths();
    DocumentPool &pool = m_document.pool();
    if (missing == pool.lastMissingLinkedPaths)
        return;
    pool.lastMissingLinkedPaths = std::move(missing);
    // The nodes carry the missing-file marks: they are rebuilt, the object index stays.
    pool.cachedRoots.reset();
    pool.cachedNodeIndex.reset();
    pool.nodeBuildCache.clear();
    ++pool.poolTreeRevision;
    pool.structureRefresh();
    // An audio-file strip's events can play only while their file is there.
    m_document.playback().noteReadinessSetupChange();
}
