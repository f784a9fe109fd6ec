/*
 * Adds file records to the document, words the message for a failed import and supplies the header
 * readers. A null record adds nothing and answers an empty id.
 */
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Pool/MediaHeaderReaders.h"

#include <QtCore/QFileInfo>

QString DocumentPool::addFileRecord(const TesselObjectPtr &record)
{
    if (!record)
        return {};
    m_document.model().objects().push_back(record);
    treeRefresh();
    structureRefresh();
    // A file record is a reference, not content: the document is edited but nothing can be undone.
    m_document.markEditedOutsideUndo();
    return record->uuid();
}

QString DocumentPool::importFailureMessage(const QString &path, const QString &reason)
{
    // Only the file name is shown: "/a/take.wav" with the reason "no header" reads: Couldn't
    // import "take.wav" — no header.
    return QStringLiteral("Couldn't import \"") + QFileInfo(path).fileName() + QStringLiteral("\" \u2014 ") + reason
        + u'.';
}

std::shared_ptr<MediaHeaderReaders> DocumentPool::mediaHeaderReaders()
{
    // Made on first use, then shared; readers set beforehand are kept.
    if (!activeMediaHeaderReaders)
        activeMediaHeaderReaders = MediaHeaderReaders::makeLibraryReaders();
    return activeMediaHeaderReaders;
}
