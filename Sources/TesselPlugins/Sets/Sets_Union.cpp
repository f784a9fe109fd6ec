/*
 * Copies the children of both inputs into one result, those of "a" first, without building an
 * index. A missing input adds nothing.
 */
#include "TesselPlugins/Sets/Sets_Union.h"

#include "TesselPlugins/SequenceAnalysis/TesselNewChildren.h"
#include "TesselPlugins/Sets/TOSetIndex.h"

std::vector<TesselInputDescriptor> Sets_Union::inputDescriptors() const
{
    return TOTwoInputs(QStringLiteral("a"), QStringLiteral("b"));
}

std::vector<TesselParameter> Sets_Union::parameterSchema() const
{
    return TOSetSchema();
}

QString Sets_Union::resultSuffix() const
{
    return QStringLiteral("union");
}

void Sets_Union::perform()
{
    const TesselObjectPtr first = objectForPurpose(QStringLiteral("a"));
    const TesselObjectPtr second = objectForPurpose(QStringLiteral("b"));
    const TesselObjectPtr result = outputObjectOfType(QStringLiteral("TesselObject"));
    if (!result)
        return;
    // Copies are appended because the originals remain children of their own sequences; equal
    // events therefore appear as often as the inputs hold them.
    for (const TesselObjectPtr &child : TOSetChildren(first))
        TOAppendNewChild(result, child->copy());
    for (const TesselObjectPtr &child : TOSetChildren(second))
        TOAppendNewChild(result, child->copy());
    result->update();
}
