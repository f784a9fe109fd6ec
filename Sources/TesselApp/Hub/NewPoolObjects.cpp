/*
 * Creates empty objects at the top level of the pool and sets pitches anew from stored frequencies
 * across the whole tree. Both change the model first and tell the other facets afterwards.
 */
#include "TesselApp/Document/TesselDocument.h"

#include "TesselApp/Links/DocumentLinks.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/Automation.h>

namespace {

/// Visits an object and its descendants depth first; each child list is copied first, since the
/// observers of the writes may change the tree.
template <class Visit> void visitDepthFirst(const TesselObjectPtr &object, Visit &visit)
{
    visit(*object);
    // Copied after the visit, so children that the visit itself adds or removes are taken into
    // account.
    const TesselObjectList children = object->subObjects();
    for (const TesselObjectPtr &child : children)
        visitDepthFirst(child, visit);
}

} // namespace

QString TesselDocument::createEmptyPoolObject(bool automation)
{
    const TesselObjectPtr object
        = automation ? TesselObjectPtr(TesselObject::make<Automation>()) : TesselObject::make<TesselObject>();
    // The name is chosen and set while the object is still outside the model, so the object does
    // not count itself when the next free name is sought.
    object->setValueForKey(
        TCValue(strips().nextObjectName(automation ? QStringLiteral("auto") : QStringLiteral("tessel"))),
        TCKey("name"));
    model().objects().push_back(object);
    links().indexParameterLinksInSubtree(*object);
    DocumentPool &objects = pool();
    objects.treeRefresh();
    objects.structureRefresh();
    objects.setSelectedTreeNodeIDs({object->uuid()});
    objects.registerNewObjectUndo(
        object, std::nullopt, automation ? QStringLiteral("New Automation") : QStringLiteral("New Sequence"));
    return object->uuid();
}

qint64 TesselDocument::retunePitchesToCurrentReference()
{
    qint64 count = 0;
    auto retune = [&count](TesselObject &object) {
        const TCValue frequency = object.valueForKey(u"frequency");
        // The negated comparison also turns away NaN, which a plain test for <= 0 would let
        // through: 440 passes, while 0, -5 and NaN are skipped.
        if (!frequency.isNumber() || !(frequency.realValue() > 0))
            return;
        object.setFrequency(frequency, true);
        ++count;
    };
    const TesselObjectList roots = model().objects();
    for (const TesselObjectPtr &root : roots)
        visitDepthFirst(root, retune);
    if (count > 0)
        noteEdit();
    // Counts the objects with a usable frequency, whether or not their pitch came out different.
    return count;
}
