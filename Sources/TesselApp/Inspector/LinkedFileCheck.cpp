/*
 * Gathers the non-empty "filePath" texts stored in the document's object trees, asks the file
 * system which of those files exist and, when the set of missing ones has changed, drops the
 * pool's built nodes so that their marks are made anew. The paths are kept between calls together
 * with each root and its subtree revision, while existence is asked again at every check.
 */
#include "TesselApp/Inspector/DocumentInspector.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Pool/DocumentPool.h"

#include <TesselCore/TCParallelChunks.h>

#include <QtCore/QFileInfo>

#include <algorithm>
#include <mutex>

namespace {

void collectPaths(const TesselObject &object, QSet<QString> &paths)
{
    if (const TCValue *path = object.dictionary().find(u"filePath");
        path != nullptr && path->isText() && !path->textView().isEmpty())
        paths.insert(path->text());
    const TesselObjectList &children = object.subObjects();
    if (children.size() < TCParallelPassThreshold) {
        for (const TesselObjectPtr &child : children)
            collectPaths(*child, paths);
        return;
    }
    // Each chunk fills a set of its own and takes the mutex only to merge it, so the caller's set
    // is not written by two threads at once.
    std::mutex gathering;
    TCParallelPass(children.size(), [&](std::size_t begin, std::size_t end) {
        QSet<QString> found;
        for (std::size_t i = begin; i < end; ++i)
            collectPaths(*children[i], found);
        if (!found.isEmpty()) {
            const std::lock_guard<std::mutex> hold(gathering);
            paths.unite(found);
        }
    });
}

} // namespace

// The reference points into the cache: a later call that finds the roots changed replaces the set
// behind it.
const QSet<QString> &DocumentInspector::linkedPaths() const
{
    const TesselObjectList &roots = std::as_const(m_document.model()).objects();
    // Roots must agree in number, order, identity and revision. Neither owner_before holding means
    // one shared control block, so a new object at a freed one's address does not pass for the old
    // one.
    const bool stands = m_linkedPaths && m_linkedPaths->roots.size() == roots.size()
        && std::equal(roots.begin(), roots.end(), m_linkedPaths->roots.begin(), [](const TesselObjectPtr &root,
                                                                                     const auto &read) {
               return !read.first.owner_before(root) && !root.owner_before(read.first)
                   && root->subtreeRevision() == read.second;
           });
    if (!stands) {
        LinkedPaths read;
        read.roots.reserve(roots.size());
        for (const TesselObjectPtr &root : roots) {
            read.roots.emplace_back(root, root->subtreeRevision());
            collectPaths(*root, read.paths);
        }
        m_linkedPaths = std::move(read);
    }
    return m_linkedPaths->paths;
}

QSet<QString> DocumentInspector::missingLinkedPaths() const
{
    QSet<QString> missing;
    for (const QString &path : linkedPaths())
        if (!QFileInfo::exists(path))
            missing.insert(path);
    return missing;
}

void DocumentInspector::checkLinkedFiles()
{
    QSet<QString> missing = missingLinkedPaths();
    DocumentPool &pool = m_document.pool();
    // An unchanged set ends here and leaves the node caches and revisions alone.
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
