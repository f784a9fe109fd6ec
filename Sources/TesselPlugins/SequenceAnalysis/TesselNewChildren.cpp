/*
 * Links a newly made child into its parent by hand and posts the did-add notification, leaving a
 * child already in a tree to addSubObject.
 */
#include "TesselPlugins/SequenceAnalysis/TesselNewChildren.h"

#include <TesselCore/TCNotificationCenter.h>

void TOAppendNewChild(const TesselObjectPtr &parent, const TesselObjectPtr &child)
{
    if (!parent || !child)
        return;
    if (child->isChild() || child == parent) {
        parent->addSubObject(child, false);
        return;
    }
    parent->mutableSubObjects().push_back(child);
    // The back link precedes the notification, so observers find the child attached.
    child->setSuperObject(parent);
    TCNotificationCenter::defaultCenter().post(
        TesselObjectDidAddSubObjectNotification, parent.get(), TCDictionary(), child);
}
