/*
 * Evaluates short script expressions of x and checks the rule that a finite number is the result,
 * while anything else gives x back unchanged. evaluate() returns the value alone, and
 * evaluateWithin() also takes a time budget and tells why x was given. The compile count, the
 * cache and a thread's engine outlast a single test, so the tests compare differences in the
 * counters and make up texts of their own where an earlier run would matter. Several tests measure
 * time, as a text that does not end has to be stopped and then remembered.
 */
#include "../../TesselPlayback/LogLines.h"

#include "TesselApp/Links/TransferExpressionEngine.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QElapsedTimer>

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(TransferExpressionTest, ResultsAndFallbacks)
{
    TransferExpressionEngine engine;
    struct Case
    {
        const char *expression;
        double x;
        double expected;
    };
    // Values that are no finite number give x: 1/0 is infinite, sqrt(-1) is NaN, and "x > 0" and
    // "'5'" are a boolean and a string, which are not converted. At x = 4 the comparison therefore
    // gives 4, not 1. A loop word inside a string is enough for refusal, so "'while' && x * 2"
    // gives 3 instead of 6. The last row adds 9, 2 and 2.
    const Case cases[] = {
        {"x*2", 3, 6},
        {"x/0", 1, 1},
        {"sqrt(x)", -1, -1},
        {"clip(x, 0, 1)", 5, 1},
        {"PI", 7, M_PI},
        {"x > 0", 4, 4},
        {"'5'", 4, 4},
        {"for(;;){}", 2, 2},
        {"x; do{}while(1)", 2, 2},
        {"x + format", 2, 2},
        {"x + dot", 2, 2},
        {"x +* 2", 3, 3},
        {"(function(){ throw 5; })()", 3, 3},
        {"x // remark", 3, 3},
        {"'while' && x * 2", 3, 3},
        {"pow(x, 2) + log10(100) + max(1, 2)", 3, 13},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(engine.evaluate(QString::fromLatin1(c.expression), c.x), c.expected) << c.expression;
}

TEST(TransferExpressionTest, LoopRuleIsCaseSensitiveAndMatchesWholeWords)
{
    // The rule looks at the text and not at its syntax, so a quoted "for" counts as well.
    for (const char *text : {"for", "x + while", "do", "'for'"})
        EXPECT_TRUE(TransferExpressionEngine::containsLoopKeyword(QString::fromLatin1(text))) << text;
    // "dot" and "format" begin with a loop word without being one, and "While" with a capital is
    // no keyword of the script language.
    for (const char *text : {"dot", "format", "While", "x + fore"})
        EXPECT_FALSE(TransferExpressionEngine::containsLoopKeyword(QString::fromLatin1(text))) << text;
}

TEST(TransferExpressionTest, FailedCompilesAreRememberedAndTheCacheEmptiesAt257)
{
    TransferExpressionEngine engine;
    const qint64 first = TransferExpressionEngine::compileCount();
    // The cache is process-wide: texts of this run's own, so that none is held from an earlier one.
    const QString run = QString::number(first);
    const QString broken = QStringLiteral("x +* syntax ") + run;
    // What is remembered is that the text failed, not the value it gave: the second call returns
    // its own x, 5, and not 4.
    EXPECT_EQ(engine.evaluate(broken, 4), 4);
    EXPECT_EQ(engine.evaluate(broken, 5), 5);
    EXPECT_EQ(TransferExpressionEngine::compileCount(), first + 1) << "a syntax error is not compiled again";
    engine.evaluate(QStringLiteral("for(;;){}"), 1);
    EXPECT_EQ(TransferExpressionEngine::compileCount(), first + 1) << "a loop is refused before compiling";

    // Fill to exactly 256 texts; the 257th starts a new cache.
    for (qsizetype i = TransferExpressionEngine::cachedCount(); i < TransferExpressionEngine::cacheLimit; ++i)
        engine.evaluate(QStringLiteral("x + %1 + %2 * 0").arg(i).arg(run), 0);
    // The loop starts at the current count, so it adds just as many texts as are missing, whatever
    // earlier tests left in the cache.
    EXPECT_EQ(TransferExpressionEngine::cachedCount(), 256);
    const qint64 before = TransferExpressionEngine::compileCount();
    // The 0.5 makes this text differ from the whole numbers used in the loop, so it has to be a
    // new entry. The term with %1 adds nothing: 1 + 0.5 + 0 is 1.5.
    EXPECT_EQ(engine.evaluate(QStringLiteral("x + 0.5 + %1 * 0").arg(run), 1), 1.5);
    // A full cache is emptied as a whole, not by dropping one entry, so the new text is alone in
    // it.
    EXPECT_EQ(TransferExpressionEngine::cachedCount(), 1);
    EXPECT_EQ(TransferExpressionEngine::compileCount(), before + 1);
}

TEST(TransferExpressionTest, RunawayExpressionsAreInterruptedAndFailFromThenOn)
{
    TransferExpressionEngine engine;
    // Neither text holds a loop word as written: one puts it together while running, the other
    // recurses without end. They are compiled and started, and have to be stopped during the run.
    for (const char *runaway : {"Function('whi'+'le(1){}')()", "(function f(n){ return f(n + 1) + 1; })(x)"}) {
        SCOPED_TRACE(runaway);
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(engine.evaluate(QString::fromLatin1(runaway), 3), 3);
        // A wide bound that shows the call comes back at all. The narrow one below tells a
        // remembered failure from another run.
        EXPECT_LT(timer.elapsed(), 1000);
        timer.restart();
        EXPECT_EQ(engine.evaluate(QString::fromLatin1(runaway), 4), 4);
        EXPECT_LT(timer.elapsed(), 45) << "remembered as failing: it is not run again for its 50 ms";
    }
    // An interrupt left standing on the engine would stop every later expression too, and this
    // would give 4 instead of 8.
    EXPECT_EQ(engine.evaluate(QStringLiteral("x * 2"), 4), 8) << "the interrupt is cleared";
}

TEST(TransferExpressionTest, EvaluationWithinABudgetSaysWhyItGaveX)
{
    TransferExpressionEngine engine;
    using Failure = TransferFunctionCache::Failure;
    struct Case
    {
        const char *expression;
        double expected;
        Failure failure;
    };
    // A result that is no finite number still gives x but is no failure, as "x > 0" and "x / 0"
    // show. A failure is reported when the text cannot be compiled, is refused as a loop or
    // throws, whether the throw is its own or comes from a built-in.
    const Case cases[] = {
        {"x * 2", 6, Failure::none},
        {"x > 0", 3, Failure::none},
        {"x / 0", 3, Failure::none},
        {"x +* 2", 3, Failure::doesNotCompile},
        {"for(;;){}", 3, Failure::loop},
        {"(function(){ throw 5; })()", 3, Failure::threw},
        {"(function(){ throw new RangeError('r'); })()", 3, Failure::threw},
        {"Array(1e9).join('a').length", 3, Failure::threw},
    };
    for (const Case &c : cases) {
        const TransferFunctionCache::Outcome outcome
            = engine.evaluateWithin(QString::fromLatin1(c.expression), 3, std::chrono::milliseconds(50));
        EXPECT_DOUBLE_EQ(outcome.value, c.expected) << c.expression;
        EXPECT_EQ(outcome.failure, c.failure) << c.expression;
    }
    // Cut short by a budget, a text is not held against it: given its own limit it runs again.
    const QString runaway = QStringLiteral("Function('whi'+'le(1){}')() + %1").arg(TransferExpressionEngine::compileCount());
    QElapsedTimer timer;
    timer.start();
    // The time allowed is the smaller of the caller's budget and the text's own 50 ms, here 5 ms.
    EXPECT_EQ(engine.evaluateWithin(runaway, 2, std::chrono::milliseconds(5)).failure, Failure::ranOut);
    EXPECT_LT(timer.elapsed(), 40) << "the shorter stretch ends first";
    const qint64 compiles = TransferExpressionEngine::compileCount();
    timer.restart();
    EXPECT_EQ(engine.evaluateWithin(runaway, 2, std::chrono::seconds(5)).failure, Failure::ranOut);
    // The lower bound shows that the text really ran again. A failure remembered from the 5 ms run
    // would have come back at once.
    EXPECT_GE(timer.elapsed(), 40) << "its own 50 ms, no more";
    EXPECT_EQ(TransferExpressionEngine::compileCount(), compiles) << "compiled once, run twice";
    // The text has now used up its own limit, and the reason given for it stays the same on later
    // calls.
    EXPECT_EQ(engine.evaluateWithin(runaway, 2, std::chrono::seconds(5)).failure, Failure::ranOut);
    EXPECT_EQ(engine.evaluate(QStringLiteral("x * 2"), 4), 8);
}

TEST(TransferExpressionTest, BuiltInsStopInTimeAndTextsCannotLeaveTheirWrapper)
{
    TransferExpressionEngine engine;
    // The first six ask built-ins for huge results, work that runs inside a single call. The last
    // two close brackets they did not open: pasted unchecked into the function around the
    // expression they could return 42, so 3 shows they were refused.
    for (const char *stopped : {"Array(5e8).fill(1).length", "'x'.repeat(3e8).length",
             "JSON.stringify(Array(1e8)).length", "new Float64Array(3e8).length", "String(Array(5e8)).length",
             "(function(){ var a = []; a.length = 5e8; return a.fill(1).length; })()",
             "x); } finally { return 42; } try { (0", "x); }); (function(x) { return (42"}) {
        SCOPED_TRACE(stopped);
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(engine.evaluate(QString::fromLatin1(stopped), 3), 3);
        EXPECT_LT(timer.elapsed(), 1000);
    }
    // Built-ins on small data keep working: 2 + 4 + 6 is 12, and the length of 'abc' makes it 15.
    EXPECT_EQ(engine.evaluate(QStringLiteral("[1, 2, 3].map(function(v) { return v * x; }).reduce(function(a, b) { "
                                             "return a + b; }) + 'abc'.length"),
                  2),
        15);
    EXPECT_EQ(engine.evaluate(QStringLiteral("(function(){ throw new RangeError('no'); })()"), 5), 5);

    // A stopped transfer gives x from then on, with one warning in the log. A thread's engine warns
    // once per text for the thread's life, so each run of this case stops a text of its own.
    static int run = 0;
    // Declared before the first evaluation, so that the warning given there is among the lines
    // collected.
    const PlaybackTesting::LogLines log;
    // At x = 5 this asks for more than 5e8 elements, far above the limit named in the warning. The
    // run number makes the text a new one for the thread's engine.
    const QString refused = QStringLiteral("Array(x * 1e8 + %1).fill(1).length").arg(++run);
    for (const double x : {5.0, 6.0, 7.0})
        EXPECT_EQ(engine.evaluate(refused, x), x);
    // Three evaluations and one line: the second and third find the text already marked as
    // failing.
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("transfer expression stopped")),
        QStringList{QStringLiteral("transfer expression stopped, a built-in was asked for more than 1048576 elements: ")
            + refused});
}

TEST(TransferExpressionTest, EveryWayToARegularExpressionIsRefusedInTimeAndArithmeticStillRuns)
{
    TransferExpressionEngine engine;
    using Failure = TransferFunctionCache::Failure;
    // A pattern that backtracks for minutes on a subject of this length, were it matched.
    const QString subject = QStringLiteral("'%1!'").arg(QString(40, u'a'));
    // @S stands for the subject string. The list goes through literals, constructors, a subclass,
    // string methods, symbol methods and code built from text, since each reaches the matching by
    // another path. "RegExp('(a+)+$') ? 1 : x" matches nothing, so building an expression from
    // text is refused by itself.
    const char *const hostile[] = {
        "/(a+)+$/.test(@S) ? 1 : x",
        "/(a+)+$/.exec(@S) ? 1 : x",
        "new RegExp('(a+)+$').test(@S) ? 1 : x",
        "RegExp('(a+)+$') ? 1 : x",
        "new (/a/.constructor)('(a+)+$').test(@S) ? 1 : x",
        "new (class extends /a/.constructor {})('(a+)+$').test(@S) ? 1 : x",
        "@S.match('(a+)+$') ? 1 : x",
        "@S.match(/(a+)+$/) ? 1 : x",
        "@S.search('(a+)+$')",
        "@S.replace(/(a+)+$/, '').length",
        "@S.replace(/(?=(a+)+b)|/g, '-').length",
        "@S.split(/(a+)+$/).length",
        "''.replace.call(@S, /(a+)+$/, '').length",
        "/(a+)+$/[Symbol.replace](@S, '').length",
        "/(a+)+$/[Symbol.split](@S).length",
        "/(a+)+$/[Symbol.match](@S) ? 1 : x",
        "eval(\"/(a+)+$/.test(@S)\") ? 1 : x",
        "Function('s', 'return /(a+)+$/.test(s)')(@S) ? 1 : x",
        "Object.getPrototypeOf(/a/).test.call(/(a+)+$/, @S) ? 1 : x",
    };
    // Warmed up first: the thread's engine is made at its first use.
    EXPECT_EQ(engine.evaluate(QStringLiteral("x"), 1), 1);
    for (const char *text : hostile) {
        const QString expression = QString::fromLatin1(text).replace(QStringLiteral("@S"), subject);
        SCOPED_TRACE(expression.toStdString());
        QElapsedTimer timer;
        timer.start();
        const TransferFunctionCache::Outcome outcome = engine.evaluateWithin(expression, 3, std::chrono::milliseconds(50));
        EXPECT_LT(timer.elapsed(), 100) << "an edit's whole budget";
        // The subject ends in "!", so a match run to its end would fail and many of these texts
        // would give x = 3 anyway. The value alone proves little, and the reason below has to be
        // checked with it.
        EXPECT_EQ(outcome.value, 3);
        EXPECT_EQ(outcome.failure, Failure::regularExpression);
    }
    // Strings as plain texts, and what transfers are for, still run.
    struct Legit
    {
        const char *expression;
        double expected;
    };
    // A string given to replace() is taken literally and not found, so the length stays 40 + 1 =
    // 41. indexOf() finds the "!" at 40, which with x = 3 makes 43, and split() gives 3 parts plus
    // 3. The second row is 0 + 4 + 2 + 8. A literal that is not matched against anything may
    // stand, as the last row shows.
    const Legit legit[] = {
        {"x * 2", 6},
        {"sin(x) * 0 + Math.max(x, 4) + floor(2.5) + pow(2, 3)", 14},
        {"@S.replace('(a+)+$', '').length", 41},
        {"'a,b,c'.split(',').length + x", 6},
        {"@S.indexOf('!') + x", 43},
        {"/a/ ? x : 0", 3},
    };
    for (const Legit &c : legit) {
        const QString expression = QString::fromLatin1(c.expression).replace(QStringLiteral("@S"), subject);
        const TransferFunctionCache::Outcome outcome = engine.evaluateWithin(expression, 3, std::chrono::milliseconds(50));
        EXPECT_DOUBLE_EQ(outcome.value, c.expected) << expression.toStdString();
        EXPECT_EQ(outcome.failure, Failure::none) << expression.toStdString();
    }
}

TEST(TransferExpressionTest, NothingOneExpressionAssignsReachesAnother)
{
    TransferExpressionEngine engine;
    // Each text ends in ", x" and gives 2 whether or not its assignment took effect. The damage
    // would show in the evaluations after the loop.
    for (const char *vandal : {"(Math.sin = null, x)", "(Object.prototype.y = 1, x)", "(sin = null, x)",
             "(globalThis.clip = null, x)", "(Number.prototype.valueOf = function(){ return 9; }, x)"})
        EXPECT_EQ(engine.evaluate(QString::fromLatin1(vandal), 2), 2) << vandal;
    // Uses both the bare sin and Math.sin. If either were still null, the call would throw and
    // give 0.5 instead of about 0.959.
    EXPECT_DOUBLE_EQ(engine.evaluate(QStringLiteral("sin(x) + Math.sin(x)"), 0.5), 2 * std::sin(0.5));
    // A y left on Object.prototype would be found on the empty object and make this 0.
    EXPECT_EQ(engine.evaluate(QStringLiteral("({}).y === undefined ? x : 0"), 6), 6);
    // With clip gone this would fall back to x and give 3, not 1.
    EXPECT_EQ(engine.evaluate(QStringLiteral("clip(x, 0, 1)"), 3), 1);
}

TEST(TransferExpressionTest, PoolThreadsHaveEnginesOfTheirOwn)
{
    // The engine is created inside the task, so it belongs to the pool's thread and not to the
    // test's. The sum checks both plain arithmetic and the helper functions there: 2 * 3 is 6 and
    // clip(9, 0, 1) is 1, while a missing clip would give 15.
    QFuture<double> result = QtConcurrent::run([] {
        TransferExpressionEngine engine;
        return engine.evaluate(QStringLiteral("x * 3"), 2) + engine.evaluate(QStringLiteral("clip(x, 0, 1)"), 9);
    });
    // result() waits for the task to finish, so nothing is left running when the test ends.
    EXPECT_EQ(result.result(), 7);
}

TEST(TransferExpressionTest, IdentityTransfers)
{
    struct Case
    {
        std::optional<QString> text;
        bool identity;
    };
    // No text, an empty text and blanks alone all count as the identity, as does x with blanks
    // around it. The comparison is by text and not by effect: "x+0" gives the same value but is no
    // identity, and neither is the capital "X".
    const Case cases[] = {{std::nullopt, true}, {QString(), true}, {QStringLiteral(" x \n"), true},
        {QStringLiteral("\t\r\n"), true}, {QStringLiteral("x+0"), false}, {QStringLiteral("X"), false}};
    for (const Case &c : cases)
        EXPECT_EQ(TransferFunctionCache::isIdentityTransfer(c.text), c.identity)
            << c.text.value_or("none").toStdString();
}

} // namespace
