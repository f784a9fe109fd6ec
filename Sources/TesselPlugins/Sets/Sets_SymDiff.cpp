/*
 * Indexes both inputs, then copies the children of "a" that are missing from "b", followed by
 * those of "b" that are missing from "a". With one input missing, the result is a copy of the
 * other's children.
 */
#include "TesselPlugins/Sets/Sets_SymDiff.h"

#include "TesselPlugins/SequenceAnalysis/TesselNewChildren.h"
#include "TesselPlugins/Sets/TOSetIndex.h"

std::vector<TesselInputDescriptor> Sets_SymDiff::inputDescriptors() const
{
    return TOTwoInputs(QStringLiteral("a"), QStringLiteral("b"));
}

std::vector<TesselParameter> Sets_SymDiff::parameterSchema() const
{
    return TOSetSchema();
}

QString Sets_SymDiff::resultSuffix() const
{
    return QStringLiteral("symdiff");
}

void Sets_SymDiff::perform()
{
    const TesselObjectPtr first = objectForPurpose(QStringLiteral("a"));
    const TesselObjectPtr second = objectForPurpose(QStringLiteral("b"));
    const TesselObjectPtr result = outputObjectOfType(QStringLiteral("TesselObject"));
    if (!result)
        return;
    // These are references to lists owned by the inputs, so first and second must stay alive while
    // they are used.
    const TesselObjectList &left = TOSetChildren(first);
    const TesselObjectList &right = TOSetChildren(second);
    const TOSetIndex leftIndex(*this, left);
    const TOSetIndex rightIndex(*this, right);
    for (const TesselObjectPtr &child : left)
        if (!rightIndex.containsEquivalentOf(*child))
            TOAppendNewChild(result, child->copy());
    // Repeats within one input stay: x, x, y against y, z gives x, x, z.
    for (const TesselObjectPtr &child : right)
        if (!leftIndex.containsEquivalentOf(*child))
            TOAppendNewChild(result, child->copy());
    result->update();
}
