/*
 * Evaluates a user's expression for a set of events and writes the results into one key of those
 * events, in place. perform collects the events, packs their values and times into a flat request
 * and lets FormulaProcess::run evaluate it under a time and a memory limit. Results are matched to
 * events by position, so the list must keep its order between building the request and writing.
 * Nothing is written unless the run finished, so the other outcomes leave the events as they were.
 */
#include "TesselPlugins/Formula/ApplyFormula.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/Conventions/TesselTreeWalks.h"
#include "TesselPlugins/Formula/FormulaProcess.h"
#include "TesselFormulaHost/FormulaHostProtocol.h"

#include <TesselCore/ObjectModel/TOValueReading.h>
#include <TesselCore/TCMemorySampler.h>
#include <TesselPluginAPI/Functions/TesselFunctionContext.h>

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>

#include <chrono>
#include <cmath>

std::vector<TesselParameter> ApplyFormula::parameterSchema() const
{
    return {
        TesselParameter::choiceParameterWithKey(QStringLiteral("key"), QStringLiteral("Parameter"),
            {QStringLiteral("cent"), QStringLiteral("duration"), QStringLiteral("frequency"),
                QStringLiteral("frequencyB"), QStringLiteral("opacity"), QStringLiteral("pitchF"),
                QStringLiteral("start"), QStringLiteral("volume")},
            "volume"),
        TesselParameter::parameterWithKey(
            QStringLiteral("expression"), QStringLiteral("Expression (e.g. x + 4)"), TesselParameterKind::String, "x"),
        TesselParameter::choiceParameterWithKey(QStringLiteral("timeFrom"), QStringLiteral("Time (t)"),
            {QStringLiteral("Absolute"), QStringLiteral("Relative")}, "Absolute"),
        TesselParameter::parameterWithKey(
            QStringLiteral("recursive"), QStringLiteral("Recursive"), TesselParameterKind::Bool, false),
    };
}

namespace {

// Used for both the request and the timeout message, so that the two agree.
constexpr std::chrono::seconds kTimeLimit{2};

} // namespace

std::optional<std::int64_t> &ApplyFormula::memoryMarginForTesting()
{
    // One value for the whole process, handed out by reference: once set, it overrides the default
    // margin in later runs until it is reset.
    static std::optional<std::int64_t> margin;
    return margin;
}

void ApplyFormula::perform()
{
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    const QString key = TesselParamString(*this, QStringLiteral("key"));
    const QString expression = TesselParamString(*this, QStringLiteral("expression"));
    if (!source || key.isEmpty() || expression.isEmpty()) {
        TesselReportError(*this, QStringLiteral("no parameter or expression chosen"));
        return;
    }
    // Matches whole words, so "do" is refused while "dot" passes. Being static, the pattern is
    // built once and reused by later runs.
    static const QRegularExpression loopPattern(QStringLiteral("\\b(for|while|do)\\b"));
    if (loopPattern.match(expression).hasMatch()) {
        TesselReportError(*this, QStringLiteral("loops aren't allowed in the expression"));
        return;
    }

    TesselObjectList objects;
    if (TesselParamBool(*this, QStringLiteral("recursive")))
        TOCollectRecursively(source, objects);
    else
        objects = source->subObjects();

    FormulaProcess::Request request;
    request.expression = expression;
    request.timeLimit = kTimeLimit;
    // The override wins over the sampler's default; with neither, the request keeps the margin it
    // was built with.
    const std::optional<std::int64_t> margin = memoryMarginForTesting() ? memoryMarginForTesting()
                                                                          : TCMemorySampler::shared().defaultMargin();
    if (margin)
        request.memoryMargin = *margin;
    const QString timeFrom = TesselParamString(*this, QStringLiteral("timeFrom"));
    // Other values, an empty one included, count as absolute time and send the source's timeline
    // offset along, or 0 when the context has none.
    if (timeFrom != QLatin1String("Relative") && timeFrom != QLatin1String("This input")) {
        if (const auto context = this->context())
            request.offset = context->timelineOffsetForInputPurpose(QStringLiteral("source")).value_or(0.0);
    }
    request.total = TOReadReal(source->valueForKey(u"duration"));
    request.startIsKey = key == QLatin1String("start");
    // t is each event's absolute start: the host sums it from the parents' starts, so that a run that
    // writes "start" gives the events inside an edited one their new place, as the object model would.
    QHash<const TesselObject *, qsizetype> places;
    places.reserve(objects.size());
    unsigned long skipped = 0;
    for (const TesselObjectPtr &object : objects) {
        const TCValue value = object->valueForKey(key);
        const TesselObjectPtr parent = object->superObject();
        // A parent has a place only if it came earlier in the list; otherwise its absolute start
        // is sent instead.
        const auto place = parent ? places.constFind(parent.get()) : places.constEnd();
        const bool known = place != places.constEnd();
        // An event without a number is still sent, marked as not to be evaluated, so that
        // positions stay in step with the list and events inside it can refer to its entry.
        request.evaluated.push_back(value.isNumber());
        // Five numbers per event, in a fixed order: value, own start, the parent's place or -1,
        // the parent's absolute start, duration. A child starting at 1 under an unlisted parent at
        // 4 is sent with 1, -1 and 4 in the middle. Under a listed parent the fourth number is 0,
        // because the parent's own entry already supplies its start.
        request.events.insert(request.events.end(),
            {value.isNumber() ? value.realValue() : 0.0, TOReadReal(object->valueForKey(u"start")),
                known ? double(*place) : -1.0, known || !parent ? 0.0 : parent->absoluteStart(),
                TOReadReal(object->valueForKey(u"duration"))});
        // The size before the insertion is this event's index, which holds as long as no object is
        // listed twice.
        places.insert(object.get(), places.size());
        if (!value.isNumber())
            ++skipped;
    }

    const FormulaProcess::Answer answer = FormulaProcess::run(request);
    switch (answer.outcome) {
    case FormulaProcess::Outcome::Finished:
        break;
    case FormulaProcess::Outcome::ParseError:
        TesselReportError(*this, QStringLiteral("couldn't parse expression \u2014 %1").arg(answer.text));
        return;
    case FormulaProcess::Outcome::TimedOut:
        TesselReportError(*this, QStringLiteral("the expression did not finish within %1 s").arg(kTimeLimit.count()));
        return;
    case FormulaProcess::Outcome::OutOfMemory:
        TesselReportError(*this,
            QStringLiteral("the expression was stopped, it used more than %1 MB of memory")
                .arg(request.memoryMargin / (1024 * 1024)));
        return;
    case FormulaProcess::Outcome::Ended:
        TesselReportError(*this, QStringLiteral("the formula process stopped before the run ended (%1)").arg(answer.text));
        return;
    case FormulaProcess::Outcome::NotStarted:
        TesselReportError(*this, QStringLiteral("the formula process could not be started (%1)").arg(answer.text));
        return;
    }

    const TCKey target(key);
    // A result of NaN or infinity leaves the event's old value in place, so only finite numbers
    // are written.
    for (size_t i = 0; i < answer.results.size(); ++i)
        if (std::isfinite(answer.results[i]))
            objects[qsizetype(i)]->setValueForKey(answer.results[i], target);
    if (skipped > 0)
        TesselReportNotice(
            *this, QStringLiteral("skipped %1 event(s) with a non-numeric \"%2\"").arg(QString::number(skipped), key));
    // The expression's own failures are its fault, not the events': they are told apart, with the
    // first failure's words.
    if (answer.failed > 0)
        TesselReportNotice(*this,
            QStringLiteral("the expression \"%1\" failed for %2 event(s), left as they were (%3)")
                .arg(FormulaHost::readable(expression), QString::number(answer.failed), answer.firstFailure));
    setOutputToInputForPurpose(QStringLiteral("source"));
}
