#include "TesselApp/Playback/PreparedLeaf.h"

#include "TesselApp/Document/TesselDocument.h"

namespace {

PreparedLeaf::Dependency dependencyOn(const TesselObjectPtr &object, const QString &id)
{
    return {object, id, object->subtreeRevision(), object->absoluteStart()};
}

} // namespace

bool PreparedLeaf::isCurrent(const TesselObject &object, TesselDocument &document) const
{
    const TesselObjectPtr held = leaf.lock();
    if (held.get() != &object)
        return false;
    std::size_t index = 0;
    TesselObjectPtr walk = held;
    while (walk) {
        if (index >= chain.size())
            return false;
        const ValueChainEntry &entry = chain[index];
        if (entry.object != walk.get() || entry.revision != walk->valueRevision())
            return false;
        ++index;
        walk = walk->superObject();
    }
    if (index != chain.size())
        return false;
    for (const Dependency &dependency : dependencies) {
        const TesselObjectPtr found = dependency.object.lock();
        if (!found || found->subtreeRevision() != dependency.revision
            || found->absoluteStart() != dependency.absoluteStart)
            return false;
        if (!dependency.id.isEmpty() && document.objectIndex().value(dependency.id) != found)
            return false;
    }
    return true;
}

void LeafPreparation::noteMedia(const TesselObjectPtr &media)
{
    if (media)
        dependencies.push_back(dependencyOn(media, QString()));
}

void LeafPreparation::noteLookup(const QString &id, const TesselObjectPtr &found)
{
    if (!found) {
        reusable = false;
        return;
    }
    dependencies.push_back(dependencyOn(found, id));
}
