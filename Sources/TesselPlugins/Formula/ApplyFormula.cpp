#include "TesselPlugins/Formula/ApplyFormula.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/Conventions/TesselTreeWalks.h"
#include "TesselPlugins/Formula/ExpressionSandbox.h"

#include <TesselCore/ObjectModel/TOValueReading.h>
#include <TesselCore/TCHeapSettings.h>
#include <TesselCore/TCMemorySampler.h>
#include <TesselCore/TCWatchdog.h>
#include <TesselPluginAPI/Functions/TesselFunctionContext.h>

#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>
#include <QtQml/QJSEngine>

#include <atomic>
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

const char *const kPrelude
    = "var sin=Math.sin,cos=Math.cos,tan=Math.tan,asin=Math.asin,acos=Math.acos,atan=Math.atan,atan2=Math.atan2,"
      "pow=Math.pow,log=Math.log,log2=Math.log2,log10=Math.log10,sqrt=Math.sqrt,cbrt=Math.cbrt,abs=Math.abs,"
      "exp=Math.exp,floor=Math.floor,ceil=Math.ceil,round=Math.round,sign=Math.sign,hypot=Math.hypot,min=Math.min,"
      "max=Math.max,PI=Math.PI,E=Math.E,clip=function(v,lo,hi){return Math.min(Math.max(v,lo),hi);};";

constexpr std::chrono::seconds kTimeLimit{2};

/// The text of the pending exception, if any, and clears it.
bool takeException(QJSEngine &engine, const QJSValue &result, QString &text)
{
    if (engine.hasError()) {
        const QJSValue error = engine.catchError();
        text = error.isUndefined() || error.isNull() ? QStringLiteral("unknown error") : error.toString();
        return true;
    }
    if (result.isError()) {
        text = result.toString();
        if (text.isEmpty())
            text = QStringLiteral("unknown error");
        return true;
    }
    return false;
}

} // namespace

std::optional<std::int64_t> &ApplyFormula::memoryMarginForTesting()
{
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
    static const QRegularExpression loopPattern(QStringLiteral("\\b(for|while|do)\\b"));
    if (loopPattern.match(expression).hasMatch()) {
        TesselReportError(*this, QStringLiteral("loops aren't allowed in the expression"));
        return;
    }

    // The process keeps up to a gigabyte of freed heap for the next document; what a run stopped
    // for its size or time took goes back once its engine is gone.
    bool stopped = false;
    const auto returnHeap = qScopeGuard([&stopped] {
        if (stopped)
            TCTrimHeap();
    });
    QJSEngine engine;
    // The loop refusal cannot see loops built at run time (eval, Function, catastrophic regular
    // expressions): the watchdog interrupts them.
    TCWatchdog watchdog(kTimeLimit, [&engine] { engine.setInterrupted(true); });
    // The memory bound custom scripts have: growth past the margin interrupts the engine.
    std::optional<std::int64_t> margin = memoryMarginForTesting();
    if (!margin)
        margin = TCMemorySampler::shared().defaultMargin();
    std::atomic<bool> outOfMemory{false};
    std::optional<TCMemorySampler::Token> memoryWatch;
    if (margin)
        memoryWatch = TCMemorySampler::shared().watch(*margin, [&engine, &outOfMemory] {
            outOfMemory = true;
            engine.setInterrupted(true);
        });
    // Unwatched before the engine goes, so that no action reaches it afterwards.
    const auto unwatch = qScopeGuard([&memoryWatch] {
        if (memoryWatch)
            TCMemorySampler::shared().unwatch(*memoryWatch);
    });
    const auto timedOut = [&] {
        stopped = outOfMemory || watchdog.fired();
        if (outOfMemory) {
            TesselReportError(*this,
                QStringLiteral("the expression was stopped, it used more than %1 MB of memory")
                    .arg(*margin / (1024 * 1024)));
            return true;
        }
        if (!watchdog.fired())
            return false;
        TesselReportError(*this, QStringLiteral("the expression did not finish within 2 s"));
        return true;
    };

    QString exceptionText;
    watchdog.arm();
    QJSValue result = engine.evaluate(QString::fromLatin1(kPrelude));
    watchdog.disarm();
    bool failed = takeException(engine, result, exceptionText);
    if (!failed && !ExpressionSandbox::guardBuiltIns(engine)) {
        takeException(engine, QJSValue(), exceptionText);
        failed = true;
    }
    QJSValue compiled;
    if (!failed) {
        watchdog.arm();
        compiled = ExpressionSandbox::compile(engine.globalObject().property(QStringLiteral("Function")),
            {QStringLiteral("x"), QStringLiteral("t"), QStringLiteral("T"), QStringLiteral("d")}, expression);
        watchdog.disarm();
        failed = takeException(engine, compiled, exceptionText);
    }
    if (timedOut())
        return;
    if (failed || compiled.isUndefined() || compiled.isNull() || !compiled.isCallable()) {
        if (exceptionText.isEmpty())
            exceptionText = QStringLiteral("unknown error");
        TesselReportError(*this, QStringLiteral("couldn't parse expression \u2014 %1").arg(exceptionText));
        return;
    }

    TesselObjectList objects;
    if (TesselParamBool(*this, QStringLiteral("recursive")))
        TOCollectRecursively(source, objects);
    else
        objects = source->subObjects();

    const QString timeFrom = TesselParamString(*this, QStringLiteral("timeFrom"));
    double offset = 0;
    if (timeFrom != QLatin1String("Relative") && timeFrom != QLatin1String("This input")) {
        if (const auto context = this->context())
            offset = context->timelineOffsetForInputPurpose(QStringLiteral("source")).value_or(0.0);
    }
    const double total = TOReadReal(source->valueForKey(u"duration"));
    const TCKey target(key);

    unsigned long skipped = 0;
    // The expression's own failures are its fault, not the events': they are told apart, with
    // the first failure's words.
    unsigned long failedEvents = 0;
    QString firstFailure;
    for (const TesselObjectPtr &object : objects) {
        const TCValue value = object->valueForKey(key);
        if (!value.isNumber()) {
            ++skipped;
            continue;
        }
        const QJSValueList arguments{
            value.realValue(), offset + object->absoluteStart(), total, TOReadReal(object->valueForKey(u"duration"))};
        watchdog.arm();
        const QJSValue answer = compiled.call(arguments);
        watchdog.disarm();
        if (timedOut())
            return;
        QString thrown;
        if (takeException(engine, answer, thrown) || !answer.isNumber() || !std::isfinite(answer.toNumber())) {
            if (failedEvents++ == 0)
                firstFailure = !thrown.isEmpty() ? thrown
                    : answer.isNumber()          ? QStringLiteral("it gave ") + answer.toString()
                                                 : QStringLiteral("it gave no number");
            continue;
        }
        object->setValueForKey(answer.toNumber(), target);
    }
    if (skipped > 0)
        TesselReportNotice(
            *this, QStringLiteral("skipped %1 event(s) with a non-numeric \"%2\"").arg(QString::number(skipped), key));
    if (failedEvents > 0)
        TesselReportNotice(*this,
            QStringLiteral("the expression \"%1\" failed for %2 event(s), left as they were (%3)")
                .arg(expression, QString::number(failedEvents), firstFailure));
    setOutputToInputForPurpose(QStringLiteral("source"));
}
