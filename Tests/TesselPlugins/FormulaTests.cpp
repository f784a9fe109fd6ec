#include "Support/TesselFunctionRunner.h"

#include <TesselPlugins/Formula/ApplyFormula.h>

#include <TesselCore/ObjectModel/TOValueReading.h>
#include <TesselCore/TCHeapSettings.h>
#include <TesselCore/TCMemorySampler.h>

#include "TesselTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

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

TEST(TesselPluginsFormula, RunawayExpressionsEndWithTheTimeLimit)
{
    for (const char *expression : {"eval(\"whi\"+\"le(1){}\")", "Function(\"wh\"+\"ile(true){}\")()"}) {
        const auto began = std::chrono::steady_clock::now();
        const auto run = TesselRunFunction("ApplyFormula", {{"expression", expression}}, {{"source", volumes()}});
        const auto elapsed = std::chrono::steady_clock::now() - began;
        EXPECT_LT(elapsed, std::chrono::seconds(3));
        EXPECT_EQ(run.context->errors, QStringList{"ApplyFormula: the expression did not finish within 2 s"});
        EXPECT_FALSE(run.output);
    }
    // Growth past the memory bound stops the run, as it stops custom scripts.
    ApplyFormula::memoryMarginForTesting() = std::int64_t(32) << 20;
    const auto hungry = TesselRunFunction("ApplyFormula",
        {{"expression", "Array(1000).fill(0).map(function() { return Array(30000).fill(x); }).length"}},
        {{"source", volumes()}});
    ApplyFormula::memoryMarginForTesting().reset();
    EXPECT_EQ(hungry.context->errors,
        QStringList{"ApplyFormula: the expression was stopped, it used more than 32 MB of memory"});
    EXPECT_FALSE(hungry.output);

    // Built-ins that would loop past any interrupt refuse the size instead: each event is skipped.
    for (const char *expression : {"Array(5e8).fill(1).length", "'x'.repeat(3e8).length",
             "JSON.stringify(Array(1e8)).length", "new Float64Array(3e8).length"}) {
        SCOPED_TRACE(expression);
        const auto began = std::chrono::steady_clock::now();
        const TesselObjectPtr source = volumes();
        const auto run = TesselRunFunction("ApplyFormula", {{"expression", expression}}, {{"source", source}});
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(3));
        EXPECT_TRUE(run.context->errors.isEmpty());
        ASSERT_EQ(run.context->notices.size(), 2);
        EXPECT_EQ(run.context->notices[0], "ApplyFormula: skipped 1 event(s) with a non-numeric \"volume\"");
        EXPECT_TRUE(run.context->notices[1].startsWith(
            QStringLiteral("ApplyFormula: the expression \"%1\" failed for 2 event(s)").arg(expression)));
        EXPECT_DOUBLE_EQ(TOReadReal(source->subObjects()[0]->valueForKey(u"volume")), -30);
    }
}

TEST(TesselPluginsFormula, RegularExpressionsNeverOutrunTheTimeLimit)
{
    // A matcher backtracks where no interrupt reaches it: however a regular expression is reached,
    // none runs, and each event is skipped at once.
    for (const char *expression : {"/^(a+)+$/.test('a'.repeat(30) + '!') ? 1 : 0",
             "'a'.repeat(30).replace(/^(a|a)+b/, '').length", "'a'.repeat(30).search('(a+)+b')",
             "'a'.repeat(30).match('(a+)+b') ? 1 : 0", "eval('/(x+x+)+y/').exec('x'.repeat(30)) ? 1 : 0",
             "(function(r) { Object.setPrototypeOf(r, null); return 'a'.repeat(30).split(r).length; })(/(a+)+b/)"}) {
        SCOPED_TRACE(expression);
        const auto began = std::chrono::steady_clock::now();
        const TesselObjectPtr source = volumes();
        const auto run = TesselRunFunction("ApplyFormula", {{"expression", expression}}, {{"source", source}});
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(2500));
        EXPECT_TRUE(run.context->errors.isEmpty()) << run.context->errors.join(u'\n').toStdString();
        // The event without a volume is skipped; the two with one are refused by the sandbox.
        ASSERT_EQ(run.context->notices.size(), 2) << run.context->notices.join(u'\n').toStdString();
        EXPECT_EQ(run.context->notices[0], QStringLiteral("ApplyFormula: skipped 1 event(s) with a non-numeric \"volume\""));
        EXPECT_TRUE(run.context->notices[1].startsWith(
            QStringLiteral("ApplyFormula: the expression \"%1\" failed for 2 event(s), left as they were (")
                .arg(QString::fromUtf8(expression))))
            << run.context->notices[1].toStdString();
        EXPECT_TRUE(run.context->notices[1].contains(u"regular expressions cannot run in an expression"))
            << run.context->notices[1].toStdString();
        EXPECT_DOUBLE_EQ(TOReadReal(source->subObjects()[0]->valueForKey(u"volume")), -30);
    }
    // Strings still split and replace on text.
    const TesselObjectPtr source = volumes();
    TesselRunFunction("ApplyFormula", {{"expression", "x + 'a,b,c'.split(',').length + 'aXb'.replace('X', '').length"}},
        {{"source", source}});
    EXPECT_DOUBLE_EQ(TOReadReal(source->subObjects()[0]->valueForKey(u"volume")), -25);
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
