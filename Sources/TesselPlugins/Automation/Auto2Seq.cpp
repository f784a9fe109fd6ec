/*
 * Copies an automation's points into a new plain object named after the source. Since copies are
 * added, the automation keeps its own points, and update() runs once after the last of them. An
 * automation without points ends quietly, with neither output nor error.
 */
#include "TesselPlugins/Automation/Auto2Seq.h"

#include "TesselPlugins/Envelopes/TesselEnvelopeValues.h"

#include <TesselCore/ObjectModel/Automation.h>

std::vector<TesselInputDescriptor> Auto2Seq::inputDescriptors() const
{
    return {TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("source"), QStringLiteral("Automation"))};
}

void Auto2Seq::perform()
{
    const auto source = std::dynamic_pointer_cast<Automation>(objectForPurpose(QStringLiteral("source")));
    if (!source || source->subObjects().empty())
        return;
    const TesselObjectPtr output = outputObjectOfType(QStringLiteral("TesselObject"));
    if (!output)
        return;
    for (const TesselObjectPtr &point : source->subObjects())
        output->addSubObject(point->copy(), false);
    output->update();
    output->setValueForKey(TesselNamedAfter(QStringLiteral("%@_Seq"), *source), TCKey("name"));
    setOutputObject(output);
}
