#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Pool/PoolFileDropKind.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>

QStringList DocumentPool::importDroppedFiles(const QStringList &paths)
{
    using Kind = PoolFileDropKind::Kind;
    QStringList ids;
    QStringList folderNames;
    for (const QString &path : paths) {
        const std::optional<Kind> kind = PoolFileDropKind::kind(path);
        if (!kind) {
            // A trailing separator would leave no last component to name.
            folderNames.append(QFileInfo(QDir::cleanPath(path)).fileName());
            continue;
        }
        switch (*kind) {
        case Kind::audio:
            ids.append(importAudioFile(path));
            break;
        case Kind::video: {
            // The header arrives after this call; a document closed by then asks nothing.
            const QPointer<TesselDocument> document(&m_document);
            ids.append(importVideoFileInBackground(path, [document](const QString &id) {
                if (document)
                    document->pool().promptAfterVideoImport(id);
            }));
            break;
        }
        case Kind::midi:
            if (const std::optional<QString> id = importMIDIFile(path))
                ids.append(*id);
            break;
        case Kind::musicXML:
            if (const std::optional<QString> id = importMusicXMLFile(path))
                ids.append(*id);
            break;
        case Kind::fftFile:
            if (const std::optional<QString> id = importFFTFile(path))
                ids.append(*id);
            break;
        case Kind::text:
            ids.append(importTextFile(path));
            break;
        case Kind::other:
            // One file per call, so each data file is its own undo step and notice.
            ids.append(importDataFiles(QStringList{path}));
            break;
        }
    }
    if (!folderNames.isEmpty()) {
        QStringList quoted;
        quoted.reserve(folderNames.size());
        for (const QString &name : folderNames)
            quoted.append(u'"' + name + u'"');
        m_document.notices().setFunctionNotice(
            quoted.join(QStringLiteral(", ")) + QStringLiteral(" can't go into the pool: a folder doesn't."));
    }
    if (!ids.isEmpty())
        setSelectedTreeNodeIDs(QSet<QString>(ids.cbegin(), ids.cend()));
    return ids;
}
