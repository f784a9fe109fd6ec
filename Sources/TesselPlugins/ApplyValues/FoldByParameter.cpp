/*
 * Groups the source's children by the text form of one parameter and folds each group of two or
 * more into a sub-sequence. All groups are collected before the first fold, so folding does not
 * happen while the child list is being walked.
 */
#include "TesselPlugins/ApplyValues/FoldByParameter.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"

#include <QtCore/QHash>

std::vector<TesselParameter> FoldByParameter::parameterSchema() const
{
    return {TesselParameter::parameterWithKey(
        QStringLiteral("parameter"), QStringLiteral("Parameter"), TesselParameterKind::String, "")};
}

void FoldByParameter::perform()
{
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    const QString parameter = TesselParamString(*this, QStringLiteral("parameter"));
    if (!source || parameter.isEmpty()) {
        TesselReportError(*this, QStringLiteral("no parameter chosen"));
        return;
    }
    // A QHash has no dependable order, so this list records each value at its first appearance: C,
    // D, C folds C before D.
    QStringList order;
    QHash<QString, TesselObjectList> groups;
    for (const TesselObjectPtr &child : source->subObjects()) {
        const TCValue value = child->valueForKey(parameter);
        // Children without the parameter form a group of their own and are folded together like
        // any other.
        const QString text = value.isNull() ? QStringLiteral("(none)") : TesselValueText(value);
        auto at = groups.find(text);
        if (at == groups.end()) {
            order.append(text);
            at = groups.insert(text, {});
        }
        at->push_back(child);
    }
    for (const QString &text : order) {
        const TesselObjectList &members = groups[text];
        if (members.size() < 2)
            continue;
        const TesselObjectPtr folded = source->foldObjects(members);
        if (!folded)
            continue;
        folded->setValueForKey(parameter, TCKey("_FBP"));
        folded->setValueForKey(QStringLiteral("%1_%2").arg(parameter, text), TCKey("name"));
    }
    setOutputToInputForPurpose(QStringLiteral("source"));
}
