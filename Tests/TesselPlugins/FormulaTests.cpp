#include "Support/TesselFunctionRunner.h"

#include <TesselPlugins/Formula/ApplyFormula.h>

#include <TesselCore/ObjectModel/TOValueReading.h>
#include <TesselCore/TCHeapSettings.h>
#include <TesselCore/TCMemorySampler.h>

#include "TesselTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <unistd.h>

namespace {

TesselObjectPtr volumes()
{
    const TesselObjectPtr source = TesselMakeSequence({{0, 1, {{"volume", -30.0}}}, {1, 2, {{"volume", -10.0}}}});
    const TesselObjectPtr inner = TesselMakeSequence({{0.5, 1, {{"volume", 5.0}}}});
    inner->setValueForKey(2.0, TCKey("start"));
    inner->removeObjectForKey(TCKey("volume"));
    source->addSubObject(inner, true);
    source->setValueForKey(1.0, TCKey("start"));
    source->removeObjectForKey(TCKey("volume"));
    return source;
}

} // namespace

TEST(TesselPluginsFormula, ExpressionTable)
{
    struct Case
    {
        const char *expression;
        bool recursive;
        const char *timeFrom;
        double first;
        double second;
        double grandchild;
        int skipped;
        /// The events the expression itself failed on, and the words its notice ends with.
        int failed;
        const char *failure;
    };
    // The source and the sub-sequence carry no volume; the source starts at 1 s, the timeline
    // offset is 100 s.
    const std::vector<Case> cases{
        {"x", false, "Absolute", -30, -10, 5, 1, 0, ""},
        {"x + 4", false, "Absolute", -26, -6, 5, 1, 0, ""},
        {"x + 4", true, "Absolute", -26, -6, 9, 2, 0, ""},
        {"x / 0", false, "Absolute", -30, -10, 5, 1, 2, "(it gave -Infinity)"},
        {"do1", false, "Absolute", -30, -10, 5, 1, 2, "do1"},
        {"\"a\" + x", false, "Absolute", -30, -10, 5, 1, 2, "(it gave no number)"},
        {"clip(x, -20, 0)", true, "Absolute", -20, -10, 0, 2, 0, ""},
        {"t", false, "Relative", 1, 2, 5, 1, 0, ""},
        {"t", false, "This input", 1, 2, 5, 1, 0, ""},
        {"t", false, "Absolute", 101, 102, 5, 1, 0, ""},
        {"t", true, "Relative", 1, 2, 3.5, 2, 0, ""},
    };
    for (const Case &c : cases) {
        const TesselObjectPtr source = volumes();
        const auto run = TesselRunFunction("ApplyFormula",
            {{"expression", c.expression}, {"recursive", c.recursive}, {"timeFrom", c.timeFrom}}, {{"source", source}},
            100.0);
        SCOPED_TRACE(std::string(c.expression) + " " + c.timeFrom + (c.recursive ? " recursive" : ""));
        EXPECT_EQ(run.output, source);
        EXPECT_TRUE(run.context->errors.isEmpty());
        const auto &children = source->subObjects();
        EXPECT_DOUBLE_EQ(TOReadReal(children[0]->valueForKey(u"volume")), c.first);
        EXPECT_DOUBLE_EQ(TOReadReal(children[1]->valueForKey(u"volume")), c.second);
        EXPECT_DOUBLE_EQ(TOReadReal(children[2]->subObjects()[0]->valueForKey(u"volume")), c.grandchild);
        const QStringList &notices = run.context->notices;
        ASSERT_EQ(notices.size(), c.failed > 0 ? 2 : 1);
        EXPECT_EQ(
            notices[0], QStringLiteral("ApplyFormula: skipped %1 event(s) with a non-numeric \"volume\"").arg(c.skipped));
        if (c.failed > 0) {
            // The expression is named as what failed, the events only counted.
            EXPECT_TRUE(notices[1].startsWith(QStringLiteral("ApplyFormula: the expression \"%1\" failed for %2 event(s)")
                                                  .arg(QString::fromUtf8(c.expression))
                                                  .arg(c.failed)))
                << notices[1].toStdString();
            EXPECT_TRUE(notices[1].contains(QString::fromUtf8(c.failure))) << notices[1].toStdString();
        }
    }
}

TEST(TesselPluginsFormula, RefusalsAndParseErrors)
{
    for (const char *expression : {"while (x) x", "x; for (;;) {}", "do x", "x + \"for\""}) {
        const auto run = TesselRunFunction("ApplyFormula", {{"expression", expression}}, {{"source", volumes()}});
        EXPECT_EQ(run.context->errors, QStringList{"ApplyFormula: loops aren't allowed in the expression"});
        EXPECT_FALSE(run.output);
    }
    const auto syntax = TesselRunFunction("ApplyFormula", {{"expression", "x +"}}, {{"source", volumes()}});
    ASSERT_EQ(syntax.context->errors.size(), 1);
    EXPECT_TRUE(
        syntax.context->errors[0].startsWith(QString::fromUtf8("ApplyFormula: couldn't parse expression \u2014 ")))
        << syntax.context->errors[0].toStdString();
    EXPECT_TRUE(syntax.context->errors[0].contains("SyntaxError"));
    EXPECT_FALSE(syntax.output);
    // A text that closes its wrapper does not parse.
    const auto escape = TesselRunFunction(
        "ApplyFormula", {{"expression", "x); }); (function(x) { return (42"}}, {{"source", volumes()}});
    ASSERT_EQ(escape.context->errors.size(), 1);
    EXPECT_TRUE(escape.context->errors[0].contains("SyntaxError")) << escape.context->errors[0].toStdString();
    EXPECT_FALSE(escape.output);
    const auto empty = TesselRunFunction("ApplyFormula", {{"expression", ""}}, {{"source", volumes()}});
    EXPECT_EQ(empty.context->errors, QStringList{"ApplyFormula: no parameter or expression chosen"});
}

namespace {

/// A sequence of `count` events whose volumes are their indices.
TesselObjectPtr manyEvents(int count)
{
    std::vector<TesselEventSpec> events;
    for (int i = 0; i < count; ++i)
        events.push_back({double(i), 1, {{"volume", double(i)}}});
    return TesselMakeSequence(events);
}

/// The process ids of this process's formula hosts.
std::vector<pid_t> formulaHosts()
{
    std::vector<pid_t> found;
    for (const TesselTest::ListedProcess &process : TesselTest::listedProcesses())
        if (process.parent == ::getpid() && process.name.startsWith("tessel-formula"))
            found.push_back(process.pid);
    return found;
}

} // namespace

TEST(TesselPluginsFormula, RunawayRunsAreStoppedWholeAtTheirLimit)
{
    // The limit is the run's: fifty events that each loop forever end at two seconds, not at a hundred,
    // and no event of the run is written.
    for (const char *expression : {"eval(\"whi\"+\"le(1){}\")", "Function(\"wh\"+\"ile(true){}\")()",
             "x < 40 ? x : eval(\"whi\"+\"le(1){}\")"}) {
        SCOPED_TRACE(expression);
        const TesselObjectPtr source = manyEvents(50);
        const auto began = std::chrono::steady_clock::now();
        const auto run = TesselRunFunction("ApplyFormula", {{"expression", expression}}, {{"source", source}});
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(8));
        EXPECT_EQ(run.context->errors, QStringList{"ApplyFormula: the expression did not finish within 2 s"});
        EXPECT_TRUE(run.context->notices.isEmpty());
        EXPECT_FALSE(run.output);
        EXPECT_EQ(TesselChildReals(source, "volume"), TesselChildReals(manyEvents(50), "volume"));
        EXPECT_TRUE(formulaHosts().empty());
    }
    // Growth past the memory bound stops the run, as it stops custom scripts; built-ins asked for more
    // than the bound end the run by one limit or the other.
    ApplyFormula::memoryMarginForTesting() = std::int64_t(32) << 20;
    for (const char *expression : {"Array(1000).fill(0).map(function() { return Array(30000).fill(x); }).length",
             "'x'.repeat(3e8).length", "JSON.stringify(Array(1e8)).length"}) {
        SCOPED_TRACE(expression);
        const auto hungry = TesselRunFunction("ApplyFormula", {{"expression", expression}}, {{"source", volumes()}});
        EXPECT_EQ(hungry.context->errors,
            QStringList{"ApplyFormula: the expression was stopped, it used more than 32 MB of memory"});
        EXPECT_FALSE(hungry.output);
    }
    // At the margin a machine with memory to spare gives (1 GB), the first asks the engine for a
    // reservation the limit refuses, which the engine meets with a fault far below the limit.
    ApplyFormula::memoryMarginForTesting() = std::int64_t(1) << 30;
    for (const char *expression : {"Array(5e8).fill(1).length", "new Float64Array(3e8).length"}) {
        SCOPED_TRACE(expression);
        const auto began = std::chrono::steady_clock::now();
        const auto run = TesselRunFunction("ApplyFormula", {{"expression", expression}}, {{"source", volumes()}});
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(8));
        if (run.output) {
            // The engine refused the size itself: each event is skipped with its words.
            ASSERT_EQ(run.context->notices.size(), 2) << run.context->notices.join(u'\n').toStdString();
            EXPECT_TRUE(run.context->notices[1].contains(u"RangeError")) << run.context->notices[1].toStdString();
        } else {
            ASSERT_EQ(run.context->errors.size(), 1);
            EXPECT_TRUE(run.context->errors[0] == "ApplyFormula: the expression did not finish within 2 s"
                || run.context->errors[0].startsWith("ApplyFormula: the expression was stopped, it used more than"))
                << run.context->errors[0].toStdString();
        }
    }
    ApplyFormula::memoryMarginForTesting().reset();
}

TEST(TesselPluginsFormula, EveryBuiltInOfTheEngineIsThere)
{
    struct Case
    {
        const char *expression;
        double first;
    };
    // The first child's volume is -30.
    const std::vector<Case> cases{
        {"/^-\\d+$/.test(String(x)) ? x + 1 : x", -29},
        {"'a,b;c'.split(/[,;]/).length + x", -27},
        {"Number(String(x).replace(/(\\d)(\\d)/, '$2$1'))", -3},
        {"'x1y22z333'.match(/\\d+/g).length + x", -27},
        {"JSON.parse(JSON.stringify({v: x})).v * 2", -60},
        {"new Map([[x, 5]]).get(x) + new Set([1, 1, 2]).size", 7},
        {"new Float64Array([x, 1])[0] + new Uint8Array(new ArrayBuffer(4)).length", -26},
        {"Reflect.ownKeys({a: 1, b: 2}).length + new Proxy({}, {get: function() { return x; }}).any", -28},
        // A matcher that would backtrack without end still ends.
        {"/^(a+)+$/.test('a'.repeat(30) + '!') ? 1 : x", -30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expression);
        const TesselObjectPtr source = volumes();
        const auto run = TesselRunFunction("ApplyFormula", {{"expression", c.expression}}, {{"source", source}});
        EXPECT_TRUE(run.context->errors.isEmpty()) << run.context->errors.join(u'\n').toStdString();
        ASSERT_EQ(run.context->notices.size(), 1) << run.context->notices.join(u'\n').toStdString();
        EXPECT_DOUBLE_EQ(TOReadReal(source->subObjects()[0]->valueForKey(u"volume")), c.first);
    }
}

TEST(TesselPluginsFormula, TextsOfARunAreCutToAReadableLength)
{
    const auto thrown = TesselRunFunction(
        "ApplyFormula", {{"expression", "(function() { throw new Error('e'.repeat(1000000)); })()"}}, {{"source", volumes()}});
    ASSERT_EQ(thrown.context->notices.size(), 2);
    const QString &notice = thrown.context->notices[1];
    EXPECT_LT(notice.size(), 700);
    EXPECT_TRUE(notice.endsWith(QString::fromUtf8("eeee\u2026)"))) << notice.toStdString();
    // A parse error's words, and an expression that long, likewise.
    const QString longExpression = QStringLiteral("x + ") + QString(100000, u'y') + QStringLiteral(" +");
    const auto parse = TesselRunFunction("ApplyFormula", {{"expression", longExpression}}, {{"source", volumes()}});
    ASSERT_EQ(parse.context->errors.size(), 1);
    EXPECT_LT(parse.context->errors[0].size(), 700) << parse.context->errors[0].left(700).toStdString();
    const auto missing = TesselRunFunction(
        "ApplyFormula", {{"expression", QStringLiteral("x + ") + QString(100000, u'y')}}, {{"source", volumes()}});
    ASSERT_EQ(missing.context->notices.size(), 2);
    EXPECT_LT(missing.context->notices[1].size(), 1200);
}

TEST(TesselPluginsFormula, AHostEndedMidRunIsReported)
{
    TesselFunctionRun run;
    std::thread running([&run] {
        run = TesselRunFunction("ApplyFormula", {{"expression", "eval(\"whi\"+\"le(1){}\")"}}, {{"source", manyEvents(50)}});
    });
    std::vector<pid_t> hosts;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((hosts = formulaHosts()).empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    ASSERT_EQ(hosts.size(), 1u);
    ::kill(hosts[0], SIGKILL);
    running.join();
    EXPECT_FALSE(run.output);
    ASSERT_EQ(run.context->errors.size(), 1);
    // Told apart from the time limit, whenever the signal landed.
    EXPECT_TRUE(run.context->errors[0].startsWith(
        "ApplyFormula: the formula process stopped before the run ended (it was ended by signal 9"))
        << run.context->errors[0].toStdString();
}

TEST(TesselPluginsFormula, WrittenStartsMoveTheEventsInside)
{
    // As the run goes in tree order, an edited sub-sequence's start is the one its events are timed by.
    const TesselObjectPtr source = volumes();
    const auto run = TesselRunFunction("ApplyFormula",
        {{"key", "start"}, {"expression", "t"}, {"timeFrom", "Relative"}, {"recursive", true}}, {{"source", source}});
    ASSERT_EQ(run.output, source);
    EXPECT_DOUBLE_EQ(TOReadReal(source->valueForKey(u"start")), 1);
    EXPECT_EQ(TesselChildReals(source, "start"), (std::vector<double>{1, 2, 3}));
    EXPECT_DOUBLE_EQ(TOReadReal(source->subObjects()[2]->subObjects()[0]->valueForKey(u"start")), 4.5);
}

// The heap the application keeps for reuse is set once a process, so this runs in a child.
TEST(TesselPluginsFormula, MemoryOfAStoppedExpressionGoesBack)
{
    if (!TesselTest::isChildRun()) {
        const TesselTest::ProgramResult child = TesselTest::runCurrentTestInChild();
        EXPECT_TRUE(TesselTest::childPassed(child)) << child.describe();
        return;
    }
    TCKeepFreedHeapForReuse();
    const std::optional<std::int64_t> before = TCMemorySampler::shared().residentBytes();
    ASSERT_TRUE(before);
    ApplyFormula::memoryMarginForTesting() = std::int64_t(384) << 20;
    const auto hungry = TesselRunFunction("ApplyFormula",
        {{"expression", "Array(1000000).fill(0).map(function() { return 'y'.repeat(100000) + x; }).length"}},
        {{"source", volumes()}});
    ApplyFormula::memoryMarginForTesting().reset();
    ASSERT_EQ(hungry.context->errors,
        QStringList{"ApplyFormula: the expression was stopped, it used more than 384 MB of memory"});
    const std::optional<std::int64_t> after = TCMemorySampler::shared().residentBytes();
    ASSERT_TRUE(after);
    EXPECT_LT(*after - *before, std::int64_t(64) << 20)
        << "kept " << (*after - *before) / (1 << 20) << " MB after the run";
}
