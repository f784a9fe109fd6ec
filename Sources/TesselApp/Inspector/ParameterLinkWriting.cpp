/*
 * Sets and removes parameter links on an object while keeping two inspector indexes in step, one
 * from followed values to linked keys and one from the base key of absolute sources. The index
 * entries are derived from the link itself, so the old record has to be read and unhooked before
 * it is overwritten or removed. A new link is then stored and hooked, and an absolute one also
 * writes its value at once.
 */
#include "TesselApp/Inspector/ParameterLinkWriting.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Inspector/TransferFunctionCache.h"

namespace ParameterLinkWriting {

namespace {

constexpr QStringView absolutePrefix = u"absolute:";

/// The values whose change the link follows: its source value and, for an absolute source, the
/// base key on the source, which is what an edit of the source changes.
QList<ParameterLinkDependencyKey> dependencyEdges(const ParameterLink &link)
{
    // With source A, "absolute:x" gives the edges (A, "absolute:x") and (A, "x"), while a plain
    // "x" gives only (A, "x").
    QList<ParameterLinkDependencyKey> edges{{link.sourceID, link.sourceKey}};
    if (link.sourceKey.startsWith(absolutePrefix))
        edges.append({link.sourceID, link.sourceKey.sliced(absolutePrefix.size())});
    return edges;
}

// Undoes what `hook` did for the same link. Lookups go through `find`, because `operator[]` would
// add an empty entry for an edge that was never hooked.
void unhook(DocumentInspector &inspector, const ParameterLinkDependencyKey &target, const ParameterLink &link)
{
    for (const ParameterLinkDependencyKey &edge : dependencyEdges(link))
        if (const auto found = inspector.parameterLinkDependents.find(edge);
            found != inspector.parameterLinkDependents.end())
            found->remove(target);
    if (!link.sourceKey.startsWith(absolutePrefix))
        return;
    // This index is keyed by the base key without the source id, so absolute links to "x" on
    // different objects share one entry.
    const QString base = link.sourceKey.sliced(absolutePrefix.size());
    if (const auto found = inspector.parameterLinkAbsoluteSourceTargets.find(base);
        found != inspector.parameterLinkAbsoluteSourceTargets.end())
        found->remove(target);
}

void hook(DocumentInspector &inspector, const ParameterLinkDependencyKey &target, const ParameterLink &link)
{
    for (const ParameterLinkDependencyKey &edge : dependencyEdges(link))
        inspector.parameterLinkDependents[edge].insert(target);
    if (link.sourceKey.startsWith(absolutePrefix))
        inspector.parameterLinkAbsoluteSourceTargets[link.sourceKey.sliced(absolutePrefix.size())].insert(target);
}

/// Writes the linked value of an absolute source; a source that is not in the document writes
/// nothing.
void applyAbsoluteLink(TesselDocument &document, TesselObject &object, const QString &key, const ParameterLink &link)
{
    // A link to the object itself uses `object` directly and skips the index. `source` only
    // borrows from `other`, so `other` has to stay in scope while `source` is used.
    const TesselObjectPtr other
        = link.sourceID == object.uuid() ? TesselObjectPtr() : document.objectIndex().value(link.sourceID);
    const TesselObject *source = link.sourceID == object.uuid() ? &object : other.get();
    if (source == nullptr)
        return;
    double value = source->absoluteValueForKey(link.sourceKey.sliced(absolutePrefix.size()));
    // Without a transfer, or with an empty one, the source's absolute value is written unchanged.
    if (link.transfer && !link.transfer->isEmpty())
        value = TransferFunctionCache::shared()->evaluate(*link.transfer, value);
    object.setValueForKey(TCValue(value), TCKey(key));
}

} // namespace

bool setParameterLink(
    TesselDocument &document, TesselObject &object, const QString &key, const std::optional<ParameterLink> &link)
{
    DocumentInspector &inspector = document.inspector();
    if (object.isEffectivelyLocked()) {
        inspector.noticeLocked({&object});
        return false;
    }
    const ParameterLinkDependencyKey target{object.uuid(), key};
    // The old edges can be found only from the old record. If a link moved from (A, "x") to (B,
    // "y") without this step, the target would stay listed under (A, "x").
    if (const std::optional<ParameterLink> old = ParameterLink::forObject(object, key))
        unhook(inspector, target, *old);
    const TCKey linkKey(key + QStringLiteral("Link"));
    // Only the record is removed, with no write to the value under `key`. The answer is true even
    // when there was no link.
    if (!link) {
        object.removeObjectForKey(linkKey);
        return true;
    }
    TCDictionary record{{TCKey("sourceID"), TCValue(link->sourceID)}, {TCKey("sourceKey"), TCValue(link->sourceKey)}};
    // An empty transfer is left out of the record, so it reads back as no transfer.
    if (link->transfer && !link->transfer->isEmpty())
        record.insert(TCKey("transfer"), TCValue(*link->transfer));
    object.setValueForKey(TCValue(std::move(record)), linkKey);
    hook(inspector, target, *link);
    // The answer stays true when the source is not found: the link is stored and hooked, only the
    // value is not written.
    if (link->sourceKey.startsWith(absolutePrefix))
        applyAbsoluteLink(document, object, key, *link);
    return true;
}

bool hasParameterLink(const TesselObject &object, const QString &key)
{
    return object.hasValueForKey(key + QStringLiteral("Link"));
}

} // namespace ParameterLinkWriting
