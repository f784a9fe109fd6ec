/*
 * Decides whether events prepared earlier can be used again, by comparing recorded revisions,
 * positions and identities with the live objects. LeafPreparation collects the dependencies while
 * a leaf's values are drawn, and the two isCurrent methods check such records later, for one leaf
 * or a whole strip. Any difference makes the record stale; nothing is repaired in place.
 */
#include "TesselApp/Playback/PreparedLeaf.h"

#include "TesselApp/Document/TesselDocument.h"

namespace {

PreparedLeaf::Dependency dependencyOn(const TesselObjectPtr &object, const QString &id)
{
    return {object, id, object->subtreeRevision(), object->absoluteStart()};
}

bool dependenciesAreCurrent(const std::vector<PreparedLeaf::Dependency> &dependencies, TesselDocument &document)
{
    for (const PreparedLeaf::Dependency &dependency : dependencies) {
        const TesselObjectPtr found = dependency.object.lock();
        if (!found || found->subtreeRevision() != dependency.revision
            || found->absoluteStart() != dependency.absoluteStart)
            return false;
        // The old object may still be alive while its id now names another one, or none, so the
        // lookup is repeated. Media are recorded without an id and skip this.
        if (!dependency.id.isEmpty() && document.objectIndex().value(dependency.id) != found)
            return false;
    }
    return true;
}

} // namespace

bool PreparedLeaf::isCurrent(const TesselObject &object, TesselDocument &document) const
{
    // Comparing through the weak pointer keeps a new object that happens to reuse a freed address
    // from passing as the old leaf.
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
    // Catches a leaf that now has fewer ancestors: with four entries recorded and only three
    // objects walked, index stops at 3.
    if (index != chain.size())
        return false;
    return dependenciesAreCurrent(dependencies, document);
}

std::vector<PreparedStrip::Shown> PreparedStrip::shownObjects(const TesselObjectList &objects)
{
    std::vector<Shown> shown;
    shown.reserve(objects.size());
    for (const TesselObjectPtr &object : objects) {
        Shown entry{object, object->subtreeRevision(), {}};
        for (TesselObjectPtr walk = object->superObject(); walk; walk = walk->superObject())
            entry.above.push_back({walk.get(), walk->valueRevision()});
        shown.push_back(std::move(entry));
    }
    return shown;
}

bool PreparedStrip::isCurrent(const TesselObjectList &objects, TesselDocument &document) const
{
    if (objects.size() != shown.size())
        return false;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Compared position by position, so the same objects in another order also make the strip
        // stale.
        const TesselObjectPtr held = shown[i].object.lock();
        if (!held || held != objects[i] || held->subtreeRevision() != shown[i].subtreeRevision)
            return false;
        const TesselObjectPtr &object = held;
        const Shown &was = shown[i];
        std::size_t index = 0;
        for (TesselObjectPtr walk = object->superObject(); walk; walk = walk->superObject(), ++index)
            if (index >= was.above.size() || was.above[index].object != walk.get()
                || was.above[index].revision != walk->valueRevision())
                return false;
        if (index != was.above.size())
            return false;
    }
    return dependenciesAreCurrent(dependencies, document);
}

void LeafPreparation::noteMedia(const TesselObjectPtr &media)
{
    if (media)
        dependencies.push_back(dependencyOn(media, QString()));
}

void LeafPreparation::noteLookup(const QString &id, const TesselObjectPtr &found)
{
    // With no object found there is no revision to watch, and nothing would show that the id has
    // since come to exist. The leaf is therefore not kept, whatever its later lookups find.
    if (!found) {
        reusable = false;
        return;
    }
    dependencies.push_back(dependencyOn(found, id));
}
