/*
 * Gives the value of a transfer expression from an engine that belongs to the calling thread. A
 * text is looked up in that thread's memory first; a new one is compiled and its function or its
 * failure stored, and a stored function is then called through a small script that catches what it
 * throws. Compiling and calling each run under a watchdog that can interrupt the engine. When no
 * finite number comes out, the caller gets x back, with a reason if the expression itself failed.
 */
#include "TesselApp/Links/TransferExpressionEngine.h"

#include <TesselCore/TCWatchdog.h>
#include <TesselPlugins/Formula/ExpressionSandbox.h>

#include <QtCore/QHash>
#include <QtCore/QLoggingCategory>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QThreadStorage>
#include <QtQml/QJSEngine>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

Q_LOGGING_CATEGORY(lcLinks, "de.dravolt.tessel.links")

namespace {

// Top-level var makes each name a property of the global object, which is where the freeze finds
// it. clip applies lo first and hi last: clip(12,0,10) is 10, and with crossed bounds hi wins, so
// clip(5,8,3) is 3.
const char *const prelude
    = "var sin=Math.sin,cos=Math.cos,tan=Math.tan,asin=Math.asin,acos=Math.acos,atan=Math.atan,atan2=Math.atan2,"
      "pow=Math.pow,log=Math.log,log2=Math.log2,log10=Math.log10,sqrt=Math.sqrt,cbrt=Math.cbrt,abs=Math.abs,"
      "exp=Math.exp,floor=Math.floor,ceil=Math.ceil,round=Math.round,sign=Math.sign,hypot=Math.hypot,min=Math.min,"
      "max=Math.max,PI=Math.PI,E=Math.E,clip=function(v,lo,hi){return Math.min(Math.max(v,lo),hi);};";

// Every global value is frozen with its prototype (Math, the constructors, the prelude's names),
// then the global object itself; the Function constructor is handed back for compiling.
const char *const freezeWorld = "(function(g){"
                                "var F=Function;"
                                "Object.getOwnPropertyNames(g).forEach(function(n){"
                                "var v=g[n];"
                                "if(v!==null&&(typeof v==='object'||typeof v==='function')){"
                                "Object.freeze(v);"
                                "if(v.prototype)Object.freeze(v.prototype);}});"
                                "Object.freeze(Object.getPrototypeOf(function(){}));"
                                "Object.freeze(g);"
                                "return F;})(this)";

using Failure = TransferFunctionCache::Failure;
using Outcome = TransferFunctionCache::Outcome;
using Clock = std::chrono::steady_clock;

/// A compiled text, or why it has no function.
struct Compiled
{
    // Empty exactly when failure is something other than none; evaluate tests this and passes the
    // other on.
    std::optional<QJSValue> function;
    Failure failure = Failure::none;
};

/// One thread's engine, its watchdog and its memory of compiled texts.
struct ThreadEngine
{
    // The prelude has to run before the freeze, since a frozen global object takes no new names.
    ThreadEngine()
        : watchdog(TransferExpressionEngine::timeLimit, [this] { engine.setInterrupted(true); })
    {
        engine.evaluate(QString::fromLatin1(prelude));
        // The catch makes a thrown value, numbers included, the marker; a guard's refusal comes
        // back as itself, to be told from the rest.
        const QJSValue made = engine.evaluate(QStringLiteral("(function(){var thrown={};return [function(f,x){try{"
                                                             "return f(x);}catch(e){return e instanceof RangeError?"
                                                             "e:thrown;}},thrown];})()"));
        // The marker is compared by identity, so an object that an expression returns, even an
        // empty one, is not mistaken for a throw.
        caller = made.property(0);
        thrownMarker = made.property(1);
        // Without the guards the constructor stays undefined, and compile then turns texts away
        // instead of running them unguarded.
        if (ExpressionSandbox::guardBuiltIns(engine))
            functionConstructor = engine.evaluate(QString::fromLatin1(freezeWorld));
        // An error left pending here would be read by a later hasError as the failure of the first
        // expression.
        if (engine.hasError()) {
            engine.catchError();
            functionConstructor = QJSValue();
        }
    }

    /// Runs `work` under the watchdog for at most `within`; false when it was interrupted (the
    /// interrupt is cleared).
    template <class Work> bool guarded(Clock::duration within, Work &&work)
    {
        watchdog.arm(within);
        work();
        if (watchdog.disarm())
            return true;
        // The interrupt stays set until it is cleared; left on, it would stop the next expression
        // on this thread as well.
        engine.setInterrupted(false);
        if (engine.hasError())
            engine.catchError();
        return false;
    }

    // Logs a text once per thread. The set is shared with warnRefused and is not emptied with the
    // compiled texts, so compiling a text again later does not repeat the warning.
    void warnInterrupted(const QString &expression)
    {
        if (!warned.contains(expression)) {
            warned.insert(expression);
            qCWarning(lcLinks) << "transfer expression interrupted after" << TransferExpressionEngine::timeLimit.count()
                               << "ms:" << expression;
        }
    }

    void warnRefused(const QString &expression, const QJSValue &refusal)
    {
        if (!warned.contains(expression)) {
            warned.insert(expression);
            qCWarning(lcLinks).noquote() << "transfer expression stopped,"
                                         << refusal.property(QStringLiteral("message")).toString() + u':' << expression;
        }
    }

    // The loop test comes first because it needs no engine. A ranOut from here is not final:
    // evaluate decides by the time given whether to remember it.
    Compiled compile(const QString &expression, Clock::duration within)
    {
        if (TransferExpressionEngine::containsLoopKeyword(expression))
            return {std::nullopt, Failure::loop};
        if (!functionConstructor.isCallable() || !caller.isCallable())
            return {std::nullopt, Failure::doesNotCompile};
        // Counts attempts, so a text with a syntax error or an interrupted one adds to it too.
        ++compiles;
        // Nothing of the text runs here.
        QJSValue function;
        const bool inTime = guarded(within, [&] {
            function = ExpressionSandbox::compile(functionConstructor, {QStringLiteral("x")}, expression);
        });
        // Has to be asked before hasError: guarded has already caught the error of an interrupt,
        // so only its answer still tells of one.
        if (!inTime)
            return {std::nullopt, Failure::ranOut};
        if (engine.hasError()) {
            engine.catchError();
            return {std::nullopt, Failure::doesNotCompile};
        }
        if (function.isError() || !function.isCallable())
            return {std::nullopt, Failure::doesNotCompile};
        return {function, Failure::none};
    }

    void remember(const QString &expression, Compiled compiledText)
    {
        // Overwriting a known text never empties a full memory. With 256 held, a new text clears
        // them all and is then the only one.
        if (!compiled.contains(expression) && compiled.size() >= TransferExpressionEngine::cacheLimit)
            compiled.clear();
        compiled.insert(expression, std::move(compiledText));
    }

    Outcome evaluate(const QString &expression, double x, Clock::duration within)
    {
        const Clock::time_point began = Clock::now();
        // What runs out of a shorter stretch than its own may run in time when given all of it.
        const bool ownLimit = within >= TransferExpressionEngine::timeLimit;
        auto found = compiled.constFind(expression);
        if (found == compiled.constEnd()) {
            Compiled made = compile(expression, within);
            if (made.failure == Failure::ranOut) {
                // Not remembered: running out of 5 ms says nothing about 50, so the next call
                // compiles the text again.
                if (!ownLimit)
                    return {x, Failure::ranOut};
                warnInterrupted(expression);
            }
            remember(expression, std::move(made));
            // The insertion may have cleared or rehashed the table, which makes the earlier
            // iterator invalid.
            found = compiled.constFind(expression);
        }
        if (!found->function)
            return {x, found->failure};
        const QJSValue function = *found->function;
        // One budget covers both steps: if compiling took 8 ms of 20, the call gets 12.
        const Clock::duration left = within - (Clock::now() - began);
        // The function is already remembered, so the next call can spend its whole time on calling
        // it.
        if (left <= Clock::duration::zero())
            return {x, Failure::ranOut};
        QJSValue result;
        const bool inTime = guarded(left, [&] { result = caller.call({function, QJSValue(x)}); });
        if (!inTime) {
            if (ownLimit) {
                warnInterrupted(expression);
                // Remembered as failing: later calls give x at once.
                remember(expression, {std::nullopt, Failure::ranOut});
            }
            return {x, Failure::ranOut};
        }
        // A throw is not remembered, since the same text may well give a number at another x.
        if (engine.hasError()) {
            engine.catchError();
            return {x, Failure::threw};
        }
        // Must come before the isError test, which would take a refusal for a plain throw. Unlike
        // a throw, a refusal is remembered and then holds for any x.
        if (ExpressionSandbox::isRefusal(result)) {
            warnRefused(expression, result);
            const Failure failure = ExpressionSandbox::isRegularExpressionRefusal(result) ? Failure::regularExpression
                                                                                          : Failure::threw;
            remember(expression, {std::nullopt, failure});
            return {x, failure};
        }
        if (result.strictlyEquals(thrownMarker) || result.isError())
            return {x, Failure::threw};
        // A result of another type is no failure: "x > 2" at 5 yields true and gives 5 back.
        if (!result.isNumber())
            return {x, Failure::none};
        // "log(x)" at 0 is minus infinity, so the outcome is 0 with no failure.
        const double value = result.toNumber();
        return {std::isfinite(value) ? value : x, Failure::none};
    }

    // Destroyed before the engine, so that no expiry reaches an engine being taken down.
    QJSEngine engine;
    TCWatchdog watchdog;
    // These values belong to the engine; declared after it, they are destroyed before it.
    QJSValue functionConstructor;
    QJSValue caller;
    QJSValue thrownMarker;
    QHash<QString, Compiled> compiled;
    QSet<QString> warned;
    qint64 compiles = 0;
};

// The storage owns the engine and deletes it when its thread ends. The first call on a thread pays
// for the whole setup.
ThreadEngine &threadEngine()
{
    static QThreadStorage<ThreadEngine *> storage;
    if (!storage.hasLocalData())
        storage.setLocalData(new ThreadEngine);
    return *storage.localData();
}

} // namespace

double TransferExpressionEngine::evaluate(const QString &expression, double x)
{
    return threadEngine().evaluate(expression, x, timeLimit).value;
}

TransferFunctionCache::Outcome TransferExpressionEngine::evaluateWithin(
    const QString &expression, double x, std::chrono::nanoseconds within)
{
    // The cap also settles what counts as a full try: 80 ms becomes 50 and an interrupt is
    // remembered, 10 ms stays 10 and it is not.
    return threadEngine().evaluate(
        expression, x, std::min<Clock::duration>(std::chrono::duration_cast<Clock::duration>(within), timeLimit));
}

// Asking on a thread without an engine makes one, and the answer is then 0.
qint64 TransferExpressionEngine::compileCount()
{
    return threadEngine().compiles;
}

qsizetype TransferExpressionEngine::cachedCount()
{
    return threadEngine().compiled.size();
}

// Looks at words, not syntax: "floor(x)" passes, while a quoted 'for' is refused. With Unicode
// properties an accented letter next to the word counts as part of it.
bool TransferExpressionEngine::containsLoopKeyword(const QString &expression)
{
    static const QRegularExpression loop(
        QStringLiteral("\\b(for|while|do)\\b"), QRegularExpression::UseUnicodePropertiesOption);
    return loop.match(expression).hasMatch();
}
