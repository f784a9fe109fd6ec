/*
 * Moves the source's children in time order so that each begins at its predecessor's end.
 */
#include "TesselPlugins/TimeEdits/Shuffle.h"

void Shuffle::perform()
{
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    if (!source)
        return;
    source->sortChronologically();
    const TesselObjectList children = source->subObjects();
    // Going forward matters: the predecessor has already been moved when its end is read.
    for (std::size_t i = 1; i < children.size(); ++i)
        children[i]->setValueForKey(children[i - 1]->end(), TCKey("start"));
    setOutputToInputForPurpose(QStringLiteral("source"));
}
