/*
 * Flattens the pool tree into a pre-order list and a map from ID to position, and keeps both until
 * m_structureRevision changes. poolWalkPosition goes through poolWalk first, so that its map
 * matches the current revision.
 */
#include "TesselApp/Pool/DocumentPool.h"

#include "TesselApp/Document/TesselDocument.h"

namespace {

void walkSubtree(const TesselObjectPtr &object, std::vector<PoolWalkEntry> &walk, QHash<QString, int> &indexByID)
{
    const int preOrder = int(walk.size());
    walk.push_back({object, preOrder, preOrder + 1});
    indexByID.insert(object->uuid(), preOrder);
    for (const TesselObjectPtr &child : object->subObjects())
        walkSubtree(child, walk, indexByID);
    // The end is known only once the descendants are in: a root at 0 with two children gets 3. The
    // entry is reached by index because growing the vector may have moved it.
    walk[std::size_t(preOrder)].subtreeEnd = int(walk.size());
}

} // namespace

const std::vector<PoolWalkEntry> &DocumentPool::poolWalk()
{
    if (cachedPoolWalkRevision == m_structureRevision)
        return cachedPoolWalk;
    cachedPoolWalk.clear();
    cachedPoolWalkIndexByID.clear();
    for (const TesselObjectPtr &root : m_document.model().objects())
        walkSubtree(root, cachedPoolWalk, cachedPoolWalkIndexByID);
    cachedPoolWalkRevision = m_structureRevision;
    return cachedPoolWalk;
}

std::optional<int> DocumentPool::poolWalkPosition(const QString &id)
{
    poolWalk();
    const auto found = cachedPoolWalkIndexByID.constFind(id);
    if (found == cachedPoolWalkIndexByID.constEnd())
        return std::nullopt;
    return *found;
}
