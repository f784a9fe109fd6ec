/*
 * Walks the events in time order and either extends the current host or starts a new one. A host
 * is a copy of its run's first event, and only its duration changes as events join. Whether an
 * event joins depends on its parameter value, read or derived from other pitch keys, or in gap
 * mode on the silence before it. The source is sorted in place, but the merged events go to a new
 * output object.
 */
#include "TesselPlugins/Reductions/JoinSimilar.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/SequenceAnalysis/TesselNewChildren.h"

#include <TesselCore/ObjectModel/TOValueReading.h>
#include <TesselCore/TCNumberFormatting.h>

#include <cmath>
#include <optional>

const QString TesselJoinSimilarGapParameter = QStringLiteral("\u2022 Gap");

namespace {

std::optional<double> numberFor(const TesselObject &event, QStringView key)
{
    const TCValue value = event.valueForKey(key);
    if (!value.isNumber())
        return std::nullopt;
    return value.realValue();
}

// Prefers the value stored under the parameter's own key. Otherwise the four pitch parameters are
// converted from one another, and any other key gives no value.
std::optional<double> valueOf(const TesselObject &event, const QString &parameter)
{
    if (const std::optional<double> own = numberFor(event, parameter))
        return own;
    std::optional<double> pitch = numberFor(event, u"pitchF");
    if (!pitch) {
        const std::optional<double> whole = numberFor(event, u"pitch");
        const std::optional<double> cent = numberFor(event, u"cent");
        // Pitch and cent count only as a pair: 60 and 25 give 60.25.
        if (whole && cent)
            pitch = *whole + *cent * 0.01;
    }
    const std::optional<double> frequency = numberFor(event, u"frequency");
    // A stored frequency takes precedence over a pitch built from the other keys.
    if (parameter == u"pitchF")
        return frequency ? std::optional<double>(TesselObject::fToMD(*frequency)) : pitch;
    if (parameter == u"frequency")
        return pitch ? std::optional<double>(TesselObject::mToF(*pitch)) : std::nullopt;
    if (parameter == u"pitch") {
        if (frequency)
            return double(TesselObject::fToM(*frequency));
        return pitch ? std::optional<double>(std::trunc(*pitch)) : std::nullopt;
    }
    if (parameter == u"cent") {
        if (frequency)
            return double(TesselObject::fToC(*frequency));
        // Truncates rather than rounds: 60.257 gives 25 cents.
        return pitch ? std::optional<double>(std::trunc((*pitch - std::trunc(*pitch)) * 100.0)) : std::nullopt;
    }
    return std::nullopt;
}

double endOf(const TesselObject &event)
{
    return TOReadReal(event.valueForKey(u"start")) + TOReadReal(event.valueForKey(u"duration"));
}

} // namespace

std::vector<TesselParameter> JoinSimilar::parameterSchema() const
{
    return {
        TesselParameter::parameterWithKey(
            QStringLiteral("parameter"), QStringLiteral("Parameter"), TesselParameterKind::String, "pitchF"),
        TesselParameter::parameterWithKey(
            QStringLiteral("tolerance"), QStringLiteral("Tolerance"), TesselParameterKind::Number, 0.25),
        TesselParameter::choiceParameterWithKey(QStringLiteral("compareWith"), QStringLiteral("Compare with"),
            {QStringLiteral("Previous event"), QStringLiteral("First of run")}, "Previous event"),
        TesselParameter::parameterWithKey(
            QStringLiteral("limitTimeGap"), QStringLiteral("Limit time gap"), TesselParameterKind::Bool, false),
        TesselParameter::parameterWithKey(
            QStringLiteral("maxTimeGap"), QStringLiteral("Max time gap (s)"), TesselParameterKind::Number, 0.5),
    };
}

void JoinSimilar::perform()
{
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    if (!source)
        return;
    const TCValue parameterValue = valueForKey(QStringLiteral("parameter"));
    if (!parameterValue.isText() || parameterValue.textView().isEmpty()) {
        TesselReportError(*this, QStringLiteral("no parameter chosen"));
        return;
    }
    const QString parameter = parameterValue.text();
    // In gap mode the tolerance is a time in seconds, and the parameter values, compareWith and
    // the separate gap limit play no part in the decision.
    const bool gapMode = parameter == TesselJoinSimilarGapParameter;
    const double tolerance = TesselParamDouble(*this, QStringLiteral("tolerance"));
    const bool limitGap = TesselParamBool(*this, QStringLiteral("limitTimeGap"));
    const double maxGap = TesselParamDouble(*this, QStringLiteral("maxTimeGap"));
    const bool firstOfRun
        = TesselParamString(*this, QStringLiteral("compareWith")).compare(u"First of run", Qt::CaseInsensitive) == 0;
    source->sortChronologically();
    const TesselObjectPtr result = outputObjectOfType(QStringLiteral("TesselObject"));
    if (!result)
        return;

    TesselObjectPtr host;
    double hostStart = 0;
    double hostEnd = 0;
    std::optional<double> reference;
    bool anyValue = false;
    for (const TesselObjectPtr &event : source->subObjects()) {
        const std::optional<double> value = gapMode ? std::nullopt : valueOf(*event, parameter);
        anyValue = anyValue || value.has_value();
        const double start = TOReadReal(event->valueForKey(u"start"));
        // Measured from the end of the whole run so far. Overlapping events give a negative gap,
        // which passes both gap limits.
        const double gap = start - hostEnd;
        bool join = false;
        if (gapMode)
            join = host && gap <= tolerance + 1e-9;
        else
            join = host && reference && value && std::fabs(*value - *reference) <= tolerance + 1e-9
                && (!limitGap || gap <= maxGap + 1e-9);
        if (join) {
            // An event lying inside the run must not shorten it, hence the maximum.
            hostEnd = std::max(hostEnd, endOf(*event));
            host->setValueForKey(hostEnd - hostStart, TCKey("duration"));
            // With values 60, 60.2 and 60.4 and tolerance 0.25, moving the reference joins all
            // three. Keeping the first leaves 60.4 out, being 0.4 away, and it starts a new run.
            if (!firstOfRun)
                reference = value;
            continue;
        }
        host = event->copy();
        TOAppendNewChild(result, host);
        hostStart = TOReadReal(host->valueForKey(u"start"));
        hostEnd = endOf(*host);
        reference = value;
    }
    // Gap mode reads no values, so the notice would be wrong there.
    if (!gapMode && !anyValue && !source->subObjects().empty())
        TesselReportNotice(*this, QStringLiteral("no event has a value for %1, so nothing was joined").arg(parameter));
    result->update();
    result->setValueForKey(TCFormat("%@_JS%g", TesselNameOf(*source), tolerance), TCKey("name"));
}
