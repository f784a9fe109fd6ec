#include "TesselApp/Links/TransferExpressionEngine.h"

#include <TesselCore/TCWatchdog.h>
#include <TesselPlugins/Formula/ExpressionSandbox.h>

#include <QtCore/QHash>
#include <QtCore/QLoggingCategory>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QThreadStorage>
#include <QtQml/QJSEngine>

#include <cmath>
#include <memory>
#include <optional>

Q_LOGGING_CATEGORY(lcLinks, "de.dravolt.tessel.links")

namespace {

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

/// One thread's engine, its watchdog and its memory of compiled texts.
struct ThreadEngine
{
    ThreadEngine()
        : watchdog(TransferExpressionEngine::timeLimit, [this] { engine.setInterrupted(true); })
    {
        engine.evaluate(QString::fromLatin1(prelude));
        // The catch makes a thrown value, numbers included, a failure; a guard's refusal comes back
        // as itself, to be told from the rest.
        caller = engine.evaluate(QStringLiteral("(function(f,x){try{return f(x);}catch(e){"
                                                "return e instanceof RangeError?e:undefined;}})"));
        if (ExpressionSandbox::guardBuiltIns(engine))
            functionConstructor = engine.evaluate(QString::fromLatin1(freezeWorld));
        if (engine.hasError()) {
            engine.catchError();
            functionConstructor = QJSValue();
        }
    }

    /// Runs `work` under the watchdog; false when it was interrupted (the interrupt is cleared).
    template <class Work> bool guarded(Work &&work)
    {
        watchdog.arm();
        work();
        if (watchdog.disarm())
            return true;
        engine.setInterrupted(false);
        if (engine.hasError())
            engine.catchError();
        return false;
    }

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

    std::optional<QJSValue> compile(const QString &expression)
    {
        if (TransferExpressionEngine::containsLoopKeyword(expression) || !functionConstructor.isCallable()
            || !caller.isCallable())
            return std::nullopt;
        ++compiles;
        // Nothing of the text runs here.
        QJSValue function;
        const bool inTime = guarded(
            [&] { function = ExpressionSandbox::compile(functionConstructor, {QStringLiteral("x")}, expression); });
        if (!inTime) {
            warnInterrupted(expression);
            return std::nullopt;
        }
        if (engine.hasError()) {
            engine.catchError();
            return std::nullopt;
        }
        if (function.isError() || !function.isCallable())
            return std::nullopt;
        return function;
    }

    double evaluate(const QString &expression, double x)
    {
        auto found = compiled.constFind(expression);
        if (found == compiled.constEnd()) {
            std::optional<QJSValue> function = compile(expression);
            if (compiled.size() >= TransferExpressionEngine::cacheLimit)
                compiled.clear();
            found = compiled.insert(expression, std::move(function));
        }
        if (!found->has_value())
            return x;
        QJSValue result;
        const bool inTime = guarded([&] { result = caller.call({**found, QJSValue(x)}); });
        if (!inTime) {
            warnInterrupted(expression);
            // Remembered as failing: later calls give x at once.
            compiled.insert(expression, std::nullopt);
            return x;
        }
        if (engine.hasError()) {
            engine.catchError();
            return x;
        }
        if (ExpressionSandbox::isRefusal(result)) {
            warnRefused(expression, result);
            compiled.insert(expression, std::nullopt);
            return x;
        }
        if (!result.isNumber())
            return x;
        const double value = result.toNumber();
        return std::isfinite(value) ? value : x;
    }

    // Destroyed before the engine, so that no expiry reaches an engine being taken down.
    QJSEngine engine;
    TCWatchdog watchdog;
    QJSValue functionConstructor;
    QJSValue caller;
    QHash<QString, std::optional<QJSValue>> compiled;
    QSet<QString> warned;
    qint64 compiles = 0;
};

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
    return threadEngine().evaluate(expression, x);
}

qint64 TransferExpressionEngine::compileCount()
{
    return threadEngine().compiles;
}

qsizetype TransferExpressionEngine::cachedCount()
{
    return threadEngine().compiled.size();
}

bool TransferExpressionEngine::containsLoopKeyword(const QString &expression)
{
    static const QRegularExpression loop(
        QStringLiteral("\\b(for|while|do)\\b"), QRegularExpression::UseUnicodePropertiesOption);
    return loop.match(expression).hasMatch();
}
