/*
 * Turns the volumes of a sequence into back-to-back segments of constant level. perform() gathers
 * the starts and ends of the children, asks a TesselLeafSpanIndex for the level at each of them in
 * rising order, and writes a segment whenever the level differs from the one before. Starting from
 * silence at time 0 makes a late first event produce a leading silent segment. An event at 1 s
 * lasting 2 s at -12 dB gives silence from 0 to 1, then -12 dB from 1 to 3.
 */
#include "TesselPlugins/SequenceAnalysis/ExtractEnvSequence.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/SequenceAnalysis/TesselLeafSpanIndex.h"
#include "TesselPlugins/SequenceAnalysis/TesselNewChildren.h"

#include <TesselCore/ObjectModel/TOValueReading.h>
#include <TesselPluginAPI/Functions/TesselFunctionContext.h>

#include <algorithm>

namespace {

constexpr double silenceDB = -90.0;

} // namespace

std::vector<TesselParameter> ExtractEnvSequence::parameterSchema() const
{
    // With the default of 0 no silence is added after a sequence that ends at or after time 0.
    return {TesselParameter::parameterWithKey(
        QStringLiteral("endTime"), QStringLiteral("End (s)"), TesselParameterKind::Number, 0.0)};
}

void ExtractEnvSequence::perform()
{
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    if (!source || source->subObjects().empty())
        return;
    const auto ctx = context();
    if (!ctx)
        return;
    // This reorders the source itself, as no copy is taken. children.back() further down relies on
    // the order.
    source->sortChronologically();
    source->update();
    const TesselObjectList &children = source->subObjects();
    std::vector<double> boundaries;
    boundaries.reserve(children.size() * 2);
    for (const TesselObjectPtr &child : children) {
        const double start = TOReadReal(child->valueForKey(u"start"));
        boundaries.push_back(start);
        boundaries.push_back(start + TOReadReal(child->valueForKey(u"duration")));
    }
    std::sort(boundaries.begin(), boundaries.end(), TesselNaNLastLess);

    const TesselObjectPtr result = outputObjectOfType(QStringLiteral("TesselObject"));
    if (!result)
        return;
    const TesselLeafSpanIndex levels(source, QStringLiteral("volume"));
    // The spans lie on the timeline of the source's parent; the segments count from the source.
    const double origin = source->absoluteStart();
    const auto levelAt = [&](double t) {
        const std::vector<TCValue> values = levels.valuesAtTime(origin + t);
        if (values.empty())
            return silenceDB;
        // Overlapping events give the loudest level, not a sum. Starting from the first value and
        // not from silenceDB lets levels below -90 dB through.
        double highest = TOReadReal(values.front());
        for (const TCValue &value : values)
            highest = std::max(highest, TOReadReal(value));
        return highest;
    };
    // A return inside the lambda leaves only the lambda, so a failed creation is noted here and
    // checked at the end.
    bool failed = false;
    const auto addSegment = [&](double from, double to, double level) {
        const TesselObjectPtr segment = ctx->makeObjectOfType(QStringLiteral("TesselObject"));
        if (!segment) {
            failed = true;
            return;
        }
        segment->setValueForKey(from, TCKey("start"));
        segment->setValueForKey(level, TCKey("volume"));
        segment->setValueForKey(to - from, TCKey("duration"));
        TOAppendNewChild(result, segment);
    };
    double segmentStart = 0;
    double level = silenceDB;
    for (const double t : boundaries) {
        const double current = levelAt(t);
        if (current != level) {
            // Skips empty segments, for instance when the first event starts at 0. Duplicate
            // boundaries need no removal, since the level does not change between equal times.
            if (segmentStart < t)
                addSegment(segmentStart, t, level);
            segmentStart = t;
        }
        level = current;
    }
    const double lastEnd = children.back()->end();
    // Needed when the last events are themselves at -90 dB: their end is no change of level, so
    // the loop leaves the segment open.
    if (segmentStart < lastEnd)
        addSegment(segmentStart, lastEnd, level);
    const double endTime = TesselParamDouble(*this, QStringLiteral("endTime"));
    // The last child to start need not be the last to end. With events from 0 to 10 and from 1 to
    // 2, lastEnd is 2, and padding from there would overlap the segments reaching 10.
    const double covered = std::max({lastEnd, segmentStart, boundaries.back()});
    if (covered < endTime)
        addSegment(covered, endTime, silenceDB);
    if (failed)
        return;
    result->update();
    result->setValueForKey(QStringLiteral("%1_EnvSeq").arg(TesselNameOf(*source)), TCKey("name"));
}
