/*
 * Closes the gaps before children by moving their starts, working on the source itself.
 */
#include "TesselPlugins/TimeEdits/ReverseLegato.h"

#include <TesselCore/ObjectModel/TOValueReading.h>

QString ReverseLegato::resultSuffix() const
{
    return QStringLiteral("revleg");
}

void ReverseLegato::perform()
{
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    if (!source)
        return;
    source->sortChronologically();
    const TesselObjectList children = source->subObjects();
    for (std::size_t i = 1; i < children.size(); ++i) {
        // Both ends are read before either write. With the previous end at 2 and a child from 3 to
        // 5, the child gets duration 3 and start 2.
        const double a = children[i - 1]->end();
        const double b = children[i]->end();
        children[i]->setValueForKey(b - a, TCKey("duration"));
        children[i]->setValueForKey(a, TCKey("start"));
    }
    setOutputToInputForPurpose(QStringLiteral("source"));
}
