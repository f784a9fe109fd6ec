/*
 * Indexes the children of "b" and copies over those of "a" that find an equivalent there. If
 * either input is missing, the result gets no children.
 */
#include "TesselPlugins/Sets/Sets_Intersection.h"

#include "TesselPlugins/SequenceAnalysis/TesselNewChildren.h"
#include "TesselPlugins/Sets/TOSetIndex.h"

std::vector<TesselInputDescriptor> Sets_Intersection::inputDescriptors() const
{
    return TOTwoInputs(QStringLiteral("a"), QStringLiteral("b"));
}

std::vector<TesselParameter> Sets_Intersection::parameterSchema() const
{
    return TOSetSchema();
}

QString Sets_Intersection::resultSuffix() const
{
    return QStringLiteral("isect");
}

void Sets_Intersection::perform()
{
    const TesselObjectPtr first = objectForPurpose(QStringLiteral("a"));
    const TesselObjectPtr second = objectForPurpose(QStringLiteral("b"));
    const TesselObjectPtr result = outputObjectOfType(QStringLiteral("TesselObject"));
    if (!result)
        return;
    const TOSetIndex index(*this, TOSetChildren(second));
    // The copies come from "a", so values the comparison ignores are those of "a". With x, x in
    // "a" and x in "b", x appears twice.
    for (const TesselObjectPtr &child : TOSetChildren(first))
        if (index.containsEquivalentOf(*child))
            TOAppendNewChild(result, child->copy());
    result->update();
}
