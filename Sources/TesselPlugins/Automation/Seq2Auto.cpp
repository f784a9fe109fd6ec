/*
 * Copies a sequence's children into a new automation, flattens it and makes sure each resulting
 * point has a curve shape. The defaults are set after flatten(), so they go to the points that
 * remain, and the source's own events are not altered.
 */
#include "TesselPlugins/Automation/Seq2Auto.h"

#include "TesselPlugins/Envelopes/TesselEnvelopeValues.h"

#include <TesselCore/ObjectModel/Automation.h>

QString Seq2Auto::outputType() const
{
    return QStringLiteral("Automation");
}

bool Seq2Auto::worksOnSelection() const
{
    return false;
}

void Seq2Auto::perform()
{
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    if (!source || source->subObjects().empty())
        return;
    const auto automation = std::dynamic_pointer_cast<Automation>(outputObjectOfType(QStringLiteral("Automation")));
    if (!automation)
        return;
    for (const TesselObjectPtr &child : source->subObjects())
        automation->addSubObject(child->copy(), false);
    automation->update();
    automation->flatten();
    for (const TesselObjectPtr &point : automation->subObjects()) {
        // The two keys are tested separately, so a point with its own shape but no exponent keeps
        // the shape and gets exponent 1.
        if (!point->hasValueForKey("autoShape"))
            point->setValueForKey(QStringLiteral("power"), TCKey("autoShape"));
        if (!point->hasValueForKey("autoExp"))
            point->setValueForKey(TCValue(1LL), TCKey("autoExp"));
    }
    automation->recomputeForcedLegato();
    automation->setValueForKey(TesselNamedAfter(QStringLiteral("%@_Auto"), *source), TCKey("name"));
    setOutputObject(automation);
}
