/*
 * Indexes the children of the subtrahend and copies over those of the minuend that find no
 * equivalent there. A missing subtrahend leaves an empty index, so the whole minuend is copied.
 */
#include "TesselPlugins/Sets/Sets_Difference.h"

#include "TesselPlugins/SequenceAnalysis/TesselNewChildren.h"
#include "TesselPlugins/Sets/TOSetIndex.h"

std::vector<TesselInputDescriptor> Sets_Difference::inputDescriptors() const
{
    return TOTwoInputs(QStringLiteral("minuend"), QStringLiteral("subtrahend"));
}

std::vector<TesselParameter> Sets_Difference::parameterSchema() const
{
    return TOSetSchema();
}

QString Sets_Difference::resultSuffix() const
{
    return QStringLiteral("diff");
}

void Sets_Difference::perform()
{
    const TesselObjectPtr first = objectForPurpose(QStringLiteral("minuend"));
    const TesselObjectPtr second = objectForPurpose(QStringLiteral("subtrahend"));
    const TesselObjectPtr result = outputObjectOfType(QStringLiteral("TesselObject"));
    if (!result)
        return;
    const TOSetIndex index(*this, TOSetChildren(second));
    // Children of the minuend are not compared with each other: x, x, y minus y gives x twice.
    for (const TesselObjectPtr &child : TOSetChildren(first))
        if (!index.containsEquivalentOf(*child))
            TOAppendNewChild(result, child->copy());
    result->update();
}
