/*
 * Copies the children of "a" unchecked, then uses an index that grows along the way to take from
 * "b" what is not yet there. Repeats within "a" stay: x, x with y, y, x gives x, x, y.
 */
#include "TesselPlugins/Sets/Sets_UnionNoDoubles.h"

#include "TesselPlugins/SequenceAnalysis/TesselNewChildren.h"
#include "TesselPlugins/Sets/TOSetIndex.h"

std::vector<TesselInputDescriptor> Sets_UnionNoDoubles::inputDescriptors() const
{
    return TOTwoInputs(QStringLiteral("a"), QStringLiteral("b"));
}

std::vector<TesselParameter> Sets_UnionNoDoubles::parameterSchema() const
{
    return TOSetSchema();
}

QString Sets_UnionNoDoubles::resultSuffix() const
{
    return QStringLiteral("unionnd");
}

void Sets_UnionNoDoubles::perform()
{
    const TesselObjectPtr first = objectForPurpose(QStringLiteral("a"));
    const TesselObjectPtr second = objectForPurpose(QStringLiteral("b"));
    const TesselObjectPtr result = outputObjectOfType(QStringLiteral("TesselObject"));
    if (!result)
        return;
    const TesselObjectList &left = TOSetChildren(first);
    for (const TesselObjectPtr &child : left)
        TOAppendNewChild(result, child->copy());
    // Equal events of "b" are added once: each one joins the index as it is taken.
    TOSetIndex index(*this, left);
    for (const TesselObjectPtr &child : TOSetChildren(second)) {
        if (index.containsEquivalentOf(*child))
            continue;
        TOAppendNewChild(result, child->copy());
        // The original joins the index, not its copy, which now sits in the result's tree and may
        // read an absolute start through other ancestors.
        index.addObject(child);
    }
    result->update();
}
