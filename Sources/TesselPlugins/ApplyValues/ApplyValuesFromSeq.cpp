/*
 * Gives each child of the target one value picked from those a source sequence holds at the
 * child's start. perform() gets the candidates from an index built once when the two trees are
 * separate, and otherwise by asking the source anew for each child. Both ways end in the same
 * sort, from which the last or first value is written. A child for which the source has nothing
 * keeps what it had.
 */
#include "TesselPlugins/ApplyValues/ApplyValuesFromSeq.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/SequenceAnalysis/TesselLeafSpanIndex.h"

#include <TesselCore/ObjectModel/TOValueReading.h>

#include <algorithm>
#include <optional>

namespace {

// Numbers by value before texts by text; other kinds last, by their text form.
int rank(const TCValue &value)
{
    if (value.isNumber() || value.isBoolean())
        return 0;
    return value.isText() ? 1 : 2;
}

bool ascending(const TCValue &a, const TCValue &b)
{
    // Comparing ranks first keeps the ordering consistent across mixed kinds, as std::stable_sort
    // requires. Among 7 and "abc", "max" therefore picks "abc" and "min" picks 7.
    const int ra = rank(a);
    const int rb = rank(b);
    if (ra != rb)
        return ra < rb;
    if (ra == 0)
        return TesselNaNLastLess(a.realValue(), b.realValue());
    if (ra == 1)
        return a.textView().compare(b.textView()) < 0;
    return TesselValueText(a) < TesselValueText(b);
}

} // namespace

bool TOIsWithin(const TesselObject &object, const TesselObject &ancestor)
{
    // The walk starts at the parent, so an object is not within itself; perform() tests for target
    // == source separately.
    for (TesselObjectPtr parent = object.superObject(); parent; parent = parent->superObject())
        if (parent.get() == &ancestor)
            return true;
    return false;
}

std::vector<TesselInputDescriptor> ApplyValuesFromSeq::inputDescriptors() const
{
    return {TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("target"), QStringLiteral("TesselObject")),
        TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("source"), QStringLiteral("TesselObject"))};
}

std::vector<TesselParameter> ApplyValuesFromSeq::parameterSchema() const
{
    return {
        TesselParameter::parameterWithKey(
            QStringLiteral("parameter"), QStringLiteral("Parameter"), TesselParameterKind::String, ""),
        TesselParameter::choiceParameterWithKey(
            QStringLiteral("mode"), QStringLiteral("Pick"), {QStringLiteral("max"), QStringLiteral("min")}, "max"),
    };
}

void ApplyValuesFromSeq::perform()
{
    const TesselObjectPtr target = objectForPurpose(QStringLiteral("target"));
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    const QString parameter = TesselParamString(*this, QStringLiteral("parameter"));
    if (!target || !source || parameter.isEmpty()) {
        TesselReportError(*this, QStringLiteral("needs a target, a source, and a parameter"));
        return;
    }
    if (TesselRefuseReservedKey(*this, parameter))
        return;
    const bool lowest = TesselParamString(*this, QStringLiteral("mode")) == u"min";
    // If one object is the other or contains it, the loop below writes into the tree it reads
    // from, so the index filled beforehand is used only for separate trees.
    const bool unrelated = target != source && !TOIsWithin(*target, *source) && !TOIsWithin(*source, *target);
    std::optional<TesselLeafSpanIndex> leaves;
    if (unrelated)
        leaves.emplace(source, parameter);
    const TCKey key(parameter);
    // The loop walks a copy of the child list, so it does not depend on the target's own list
    // while values are being set.
    for (const TesselObjectPtr &child : TesselObjectList(target->subObjects())) {
        const double t = TOReadReal(child->valueForKey(u"start"));
        std::vector<TCValue> values;
        if (leaves) {
            values = leaves->valuesAtTime(t);
        } else if (const std::optional<TCArray> found = source->valuesForKey(parameter, t)) {
            values.assign(found->begin(), found->end());
        }
        if (values.empty())
            continue;
        // Equal values keep their order, so "min" takes the first of equal lows and "max" the last
        // of equal highs.
        std::stable_sort(values.begin(), values.end(), ascending);
        child->setValueForKey(lowest ? values.front() : values.back(), key);
    }
    setOutputToInputForPurpose(QStringLiteral("target"));
}
