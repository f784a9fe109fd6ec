/*
 * Runs real scripts through CustomScriptFunction and checks what comes out: the output object, the
 * reported errors and the console lines. The helper run() sets up a function with context, input
 * and parameters, performs it on a worker thread and keeps the main thread's event loop turning
 * until it ends. That loop lets a scripted question deliver its delayed answers while the script
 * is still busy. The time limit, memory margin, size file and installed question are shared by all
 * runs, so the fixture puts them back after each test.
 */
#include "TesselApp/Functions/CustomScriptFunction.h"
#include "TesselApp/Functions/LongRunQuestion.h"

#include "TesselTestSupport.h"

#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCMemorySampler.h>
#include <TesselPluginAPI/Functions/TesselFunctionContext.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>

namespace {

// Sets name, start, duration and frequency but no velocity, a gap that the test of refused numbers
// relies on.
TesselObjectPtr object(const QString &name, double start = 0, double frequency = 440)
{
    TesselObjectPtr made = TesselObject::make();
    made->setValueForKey(TCValue(name), TCKey("name"));
    made->setValueForKey(TCValue(start), TCKey("start"));
    made->setValueForKey(TCValue(1.0), TCKey("duration"));
    made->setValueForKey(TCValue(frequency), TCKey("frequency"));
    return made;
}

/// A sequence "seq" with children "a" (0 s, 440 Hz) and "b" (1 s, 880 Hz).
TesselObjectPtr sequence()
{
    // Builds a new tree on each call, since scripts change their input in place and one case must
    // not see another's edits.
    TesselObjectPtr root = object(QStringLiteral("seq"));
    root->addSubObject(object(QStringLiteral("a"), 0, 440), false);
    root->addSubObject(object(QStringLiteral("b"), 1, 880), false);
    return root;
}

// Shares ownership of the function and its context, so output, console and errors can still be
// read after run() has returned.
struct Outcome
{
    std::shared_ptr<CustomScriptFunction> function;
    std::shared_ptr<TesselBasicFunctionContext> context;
    QStringList lines() const { return function->console->lines; }
    QStringList errors() const { return context->reportedErrors(); }
    // Wall time from just before the worker starts until it has been joined.
    double seconds = 0;
};

/// Runs a script named "S" on a worker thread, the main thread turning its event loop meanwhile.
Outcome run(const QString &source, const TesselObjectPtr &input, const TCDictionary &parameters = {})
{
    CustomScript script;
    script.id = QStringLiteral("S");
    script.name = QStringLiteral("S");
    script.source = source;
    Outcome outcome;
    outcome.function = std::make_shared<CustomScriptFunction>(script, std::make_shared<CustomScriptConsole>());
    outcome.context = std::make_shared<TesselBasicFunctionContext>();
    outcome.function->setContext(outcome.context);
    // A null input is never handed over, which is how a test reaches the "no input" error.
    if (input)
        outcome.function->setInputObject(input, QStringLiteral("source"));
    // Parameters are set before the worker exists, so the two threads do not touch the function at
    // the same time.
    for (const TCDictionaryEntry &entry : parameters)
        outcome.function->setValueForKey(entry.value, entry.key.string());
    // Set by the worker and polled by the main thread, hence atomic.
    std::atomic<bool> done{false};
    QElapsedTimer timer;
    timer.start();
    std::thread worker([&] {
        outcome.function->perform();
        done = true;
    });
    // Joining straight away would block the event loop, and timed answers to the long-run question
    // would never fire. After 120 s the wait counts as failed, but the join below still waits for
    // the script.
    EXPECT_TRUE(TesselTest::waitUntil([&] { return done.load(); }, 120000));
    worker.join();
    outcome.seconds = timer.elapsed() / 1000.0;
    return outcome;
}

/// Answers the long-run question from a script of decisions, after `delay` ms of the event loop.
class ScriptedQuestion : public LongRunQuestion
{
public:
    // Records the question first, then takes the next decision. With none left it never answers,
    // which stands for a user who leaves the dialog open.
    void ask(const QString &name, double seconds, std::function<void(Decision)> answer) override
    {
        asked.append({name, seconds});
        if (decisions.empty())
            return; // left open
        const Decision decision = decisions.front();
        decisions.pop_front();
        // The answer comes from the event loop even with a delay of 0, so after ask() has
        // returned. Both values are captured by copy because the locals are gone by then.
        QTimer::singleShot(delay, [answer, decision] { answer(decision); });
    }
    void close() override { ++closed; }

    // Used up from the front, one for each question asked.
    std::deque<Decision> decisions;
    QList<std::pair<QString, double>> asked;
    int closed = 0;
    int delay = 0;
};

class CustomScriptRunTest : public ::testing::Test
{
protected:
    // GoogleTest calls this even when an ASSERT ended the test early, so a shortened limit or a
    // question that lived on the test's stack does not reach the next test.
    void TearDown() override
    {
        LongRunQuestion::install(nullptr);
        CustomScriptFunction::timeLimit() = std::chrono::milliseconds(10000);
        CustomScriptFunction::memoryMarginForTesting().reset();
        TCMemorySampler::shared().statmPath = QStringLiteral("/proc/self/statm");
    }
};

// Shows which object counts as the result for each thing a script may return.
TEST_F(CustomScriptRunTest, TheResultRule)
{
    struct Case
    {
        const char *body;
        bool newObject;
        const char *outputName;
    };
    // Returning nothing, the input itself, its native object, a number, a string or a plain
    // JavaScript object keeps the input as output. A created object or a child replaces it, so
    // "return input.children[1];" gives "b" and sets returnedNewObject.
    const std::vector<Case> cases{
        {"input.name = 'changed';", false, "changed"},
        {"return input;", false, "seq"},
        {"return input.__native;", false, "seq"},
        {"var made = Tessel.createObject('TesselObject'); made.name = 'made'; return made;", true, "made"},
        {"return input.children[1];", true, "b"},
        {"return 42;", false, "seq"},
        {"return 's';", false, "seq"},
        {"return {};", false, "seq"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        // The first case renames its input, so each one starts from a fresh sequence.
        const TesselObjectPtr input = sequence();
        const Outcome outcome
            = run(QStringLiteral("function run(input, params) { %1 }").arg(QString::fromUtf8(c.body)), input);
        EXPECT_TRUE(outcome.errors().isEmpty()) << outcome.errors().join(u'\n').toStdString();
        ASSERT_TRUE(outcome.function->output());
        EXPECT_EQ(outcome.function->returnedNewObject, c.newObject);
        // Compares pointers: without a new object the output is the very object passed in, not an
        // equal copy.
        EXPECT_EQ(outcome.function->output() == input, !c.newObject);
        EXPECT_EQ(outcome.function->output()->valueForKey(u"name").text(), QString::fromUtf8(c.outputName));
    }
}

// Checks the two places a failure can show up: the context's errors and the script's console.
TEST_F(CustomScriptRunTest, FailuresAreReportedByTheirEndings)
{
    struct Case
    {
        const char *source;
        bool input;
        const char *error;
        const char *consoleLine; // empty: none
    };
    const std::vector<Case> cases{
        {"function run(input) {}", false, "Custom Script \"S\": no input.", ""},
        {"var x = 1;\nfunction run(input) { return ( }", true,
            "Custom Script \"S\": SyntaxError: Expected token `)' (line 2)",
            "[S] Error: SyntaxError: Expected token `)' (line 2)"},
        {"var notRun = 1;", true, "Custom Script \"S\": no top-level \"function run(input, params)\" defined.", ""},
        {"var run = 1;", true, "Custom Script \"S\": TypeError: 1 is not a function",
            "[S] Error: TypeError: 1 is not a function"},
        {"__wrapNode = undefined; function run(input) {}", true,
            "Custom Script \"S\": internal error (missing wrapper).", ""},
        {"function run(input) { throw new Error('boom'); }", true, "Custom Script \"S\": Error: boom (line 1)",
            "[S] Error: Error: boom (line 1)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        const Outcome outcome = run(QString::fromUtf8(c.source), c.input ? sequence() : nullptr);
        EXPECT_EQ(outcome.errors().join(u'\n').toStdString(), c.error);
        EXPECT_EQ(outcome.lines().join(u'\n').toStdString(), c.consoleLine);
        // A failed run leaves no output, not even the unchanged input.
        EXPECT_FALSE(outcome.function->output());
    }
}

TEST_F(CustomScriptRunTest, ConsoleTextsAndTheirBound)
{
    // Only the first argument is printed, so log(1, 2) gives "1", and a call without arguments
    // gives "undefined". A text with a line break remains one entry.
    const Outcome outcome = run(QStringLiteral(R"JS(function run(input) {
        console.log(1, 2); console.log(); console.warn("careful"); console.error({});
        console.log([1, 2]); console.log("two\nlines");
    })JS"),
        sequence());
    EXPECT_EQ(outcome.lines(),
        (QStringList{"[S] 1", "[S] undefined", "[S] Warning: careful", "[S] Error: [object Object]", "[S] 1,2",
            "[S] two\nlines"}));

    const Outcome chatty
        = run(QStringLiteral("function run(input) { for (var i = 0; i < 20000; ++i) console.log(i); }"), sequence());
    // 20000 messages leave the maximum plus one notice. The notice is added once, not for each
    // message dropped.
    ASSERT_EQ(chatty.lines().size(), CustomScriptConsole::maximumLines + 1);
    EXPECT_EQ(chatty.lines().last(), QStringLiteral("[S] Warning: further console output was dropped."));
}

// Covers how a script sees an object: which names are hidden, which are methods, and what
// assigning or deleting does.
TEST_F(CustomScriptRunTest, TheProxyReadsWritesAndListsValuesOnly)
{
    const TesselObjectPtr input = sequence();
    // Stored under the name of a proxy method on purpose: input.keys must stay the function, while
    // get("keys") reaches the stored text.
    input->setValueForKey(TCValue(QStringLiteral("stored")), TCKey("keys"));
    // A hidden key: the script must read it as undefined, and its attempt to write 9 must not
    // change the 2.0.
    input->setValueForKey(TCValue(2.0), TCKey("startOffset"));
    // The script collects its findings in one array, so a single console line holds them in order.
    // Among them, delete leaves the name in place, assigning undefined stores nothing, and two
    // reads of children[0] are not identical, so scripts cannot compare children with ===.
    const Outcome outcome = run(QStringLiteral(R"JS(function run(input) {
        var seen = [];
        seen.push(input.name, String(input.id), String(input.subObjects), String(input.superObject),
                  String(input.startOffset));
        input.id = "X"; input.startOffset = 9;
        seen.push(typeof input.keys, input.get("keys"), "name" in input, "fold" in input, "nothing" in input);
        delete input.name;
        seen.push(input.name, input.keys().indexOf("id") < 0 && input.keys().indexOf("startOffset") < 0);
        input.volume = undefined;
        seen.push("volume" in input, input.children[0] === input.children[0], input.type, input.isFolded);
        console.log(seen.join("|"));
    })JS"),
        input);
    EXPECT_TRUE(outcome.errors().isEmpty()) << outcome.errors().join(u'\n').toStdString();
    EXPECT_EQ(outcome.lines(),
        QStringList{
            "[S] seq|undefined|undefined|undefined|undefined|function|stored|true|true|false|seq|true|false|false|"
            "TesselObject|true"});
    // Looks at the object itself, as the script's own view would hide a write that had got
    // through.
    EXPECT_EQ(input->valueForKey(u"startOffset").realValue(), 2.0);
    EXPECT_FALSE(input->valueForKey(u"volume").isNumber());
}

TEST_F(CustomScriptRunTest, NonNumbersAreRefusedWithOneWarningPerKey)
{
    const TesselObjectPtr input = sequence();
    // The children have no velocity, so undefined * 2 is NaN and both assignments are refused. The
    // second loop offers an array with Infinity under the same key and adds no further warning.
    // Setting pitch on the newly created object adds no line either.
    const Outcome outcome = run(QStringLiteral(R"JS(function run(input) {
        for (const e of input.children) e.frequency = e.velocity * 2;
        for (const e of input.children) e.frequency = [1, Infinity];
        var made = Tessel.createObject("TesselObject"); made.pitch = NaN;
    })JS"),
        input);
    EXPECT_EQ(outcome.lines(),
        QStringList{"[S] Warning: frequency was not set where the value is not a number. Does every event have what "
                    "the sum reads?"});
    // A refused value leaves the old one standing: "b" keeps its 880 Hz.
    EXPECT_EQ(input->subObjects()[1]->valueForKey(u"frequency").realValue(), 880.0);

    // The memory of keys already warned about belongs to one run, so the next run warns afresh.
    const Outcome again = run(QStringLiteral("function run(input) { input.frequency = NaN; }"), sequence());
    EXPECT_EQ(again.lines().size(), 1) << "a second run warns again";
}

TEST_F(CustomScriptRunTest, TheStandardLibraryAndFolding)
{
    const TesselObjectPtr input = sequence();
    // 430 Hz lies 39.8 cents below 440 Hz, so at about 68.6; fToM cuts that to 68 and fToC gives
    // the remaining 60 cents. 450 Hz is 38.9 cents above 69, which gives 38. mToF(0) is 0 rather
    // than a very low frequency, and the text "440" is converted to a number.
    const Outcome outcome = run(QStringLiteral(R"JS(function run(input, params) {
        console.log([Tessel.fToM(440), Tessel.fToM(430), Tessel.fToC(430), Tessel.fToC(450), Tessel.mToF(0),
                     Tessel.mToF(69), Tessel.centDifference(440, 880), Tessel.fToM("440"), Tessel.referenceFrequency,
                     params.factor, typeof params.flag].join(" "));
        console.log(String(input.fold(null)));
        var kids = input.children;
        var group = input.fold([kids[0], kids[1]]);
        console.log([input.children.length, group.children.length, group.start, group.children[1].start].join(" "));
        input.unfold(group);
        console.log(input.children.length);
        var added = input.addChild(); added.name = "new";
        input.removeChild(input.children[0]);
        console.log(input.children.map(function (c) { return c.name; }).join(","));
    })JS"),
        input, TCDictionary{{TCKey("factor"), TCValue(2.0)}, {TCKey("flag"), TCValue(true)}});
    EXPECT_TRUE(outcome.errors().isEmpty()) << outcome.errors().join(u'\n').toStdString();
    // fold(null) returns null. Folding both children leaves one group with start 0, in which "b"
    // keeps its start of 1; unfolding brings back two children. Removing the first child after
    // adding one leaves "b,new".
    EXPECT_EQ(outcome.lines(),
        (QStringList{"[S] 69 68 60 38 0 440 1200 69 440 2 boolean", "[S] null", "[S] 1 2 0 1", "[S] 2", "[S] b,new"}));
}

// Pins down the global names a script can see, so a host object that slips into the engine makes
// the test fail.
TEST_F(CustomScriptRunTest, WhatAScriptCanReach)
{
    // The global names are collected while the top-level code runs, minus the script's own. Names
    // with a capital first letter, such as Array or NaN, are left out of the last list, so the
    // built-in constructors are not pinned. The import sits inside eval so that its SyntaxError
    // can be caught instead of stopping the whole script from loading.
    const Outcome outcome = run(QStringLiteral(R"JS(
        var probe = [typeof XMLHttpRequest, typeof Qt, typeof print, typeof require, typeof gc].join(" ");
        var names = Object.getOwnPropertyNames(this).filter(function (n) {
            return ["run", "probe", "names", "builtins"].indexOf(n) < 0; });
        function run(input) {
            console.log(probe);
            var imported = "no";
            try { eval("import('x')"); imported = "yes"; } catch (e) { imported = e.name; }
            console.log(imported);
            console.log(names.filter(function (n) { return /^(console|Tessel|__wrapNode|__callRun)$/.test(n); })
                             .sort().join(","));
            console.log(names.filter(function (n) { return !/^[A-Z]/.test(n) &&
                !/^(console|Tessel|__wrapNode|__callRun)$/.test(n); }).sort().join(","));
        })JS"),
        sequence());
    // An ASSERT, because the lines are indexed below and a script that failed early would have
    // fewer than four.
    ASSERT_EQ(outcome.lines().size(), 4) << outcome.errors().join(u'\n').toStdString();
    EXPECT_EQ(outcome.lines()[0], QStringLiteral("[S] undefined undefined undefined undefined undefined"));
    EXPECT_EQ(outcome.lines()[1], QStringLiteral("[S] SyntaxError"));
    // JavaScript sorts by character code: capitals come before the underscore, and the underscore
    // before small letters.
    EXPECT_EQ(outcome.lines()[2], QStringLiteral("[S] Tessel,__callRun,__wrapNode,console"));
    // Only the ECMAScript functions of the global object, nothing of the host.
    EXPECT_EQ(outcome.lines()[3],
        QStringLiteral("[S] decodeURI,decodeURIComponent,encodeURI,encodeURIComponent,escape,eval,isFinite,isNaN,"
                       "parseFloat,parseInt,undefined,unescape"));
}

// Plays through the possible answers in turn with one question object, clearing its record where a
// fresh count is needed.
TEST_F(CustomScriptRunTest, TheLongRunQuestion)
{
    // Shortened from the usual 10 s, so that each question comes after about 0.3 s.
    CustomScriptFunction::timeLimit() = std::chrono::milliseconds(300);
    ScriptedQuestion question;
    LongRunQuestion::install(&question);
    // Never ends by itself, so a run of it can only finish by being stopped.
    const QString endless = QStringLiteral("function run(input) { while (true) { input.frequency = 1; } }");

    // Stop.
    question.decisions = {LongRunQuestion::Decision::stop};
    Outcome stopped = run(endless, sequence());
    ASSERT_EQ(question.asked.size(), 1);
    EXPECT_EQ(question.asked[0].first, QStringLiteral("S"));
    // The reported duration cannot be below the limit that triggered the question.
    EXPECT_GE(question.asked[0].second, 0.3);
    ASSERT_EQ(stopped.errors().size(), 1);
    // The duration counts up to Stop: the limit and a little more under load.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral(R"(^Custom Script "S": stopped after (0\.[3-9]|[1-9]) s, as you asked$)"))
            .match(stopped.errors()[0])
            .hasMatch())
        << stopped.errors()[0].toStdString();
    EXPECT_FALSE(stopped.function->output());

    // Keep Running asks again a limit later, with the larger duration; then Stop.
    question.asked.clear();
    question.decisions = {LongRunQuestion::Decision::keepRunning, LongRunQuestion::Decision::stop};
    run(endless, sequence());
    ASSERT_EQ(question.asked.size(), 2);
    // The second question should come a full limit of 0.3 s later; 0.29 leaves 10 ms for rounding.
    EXPECT_GE(question.asked[1].second - question.asked[0].second, 0.29);

    // Without Asking: never again in this run (the loop ends by itself), but again in the next.
    question.asked.clear();
    question.decisions = {LongRunQuestion::Decision::keepRunningWithoutAsking};
    // The loop lasts 1200 ms, four times the limit, so a run that forgot the answer would have
    // asked again before its end.
    const Outcome finished = run(QStringLiteral("function run(input) { var t = Date.now(); "
                                                "while (Date.now() - t < 1200) { input.volume = 1; } }"),
        sequence());
    EXPECT_EQ(question.asked.size(), 1);
    EXPECT_TRUE(finished.errors().isEmpty());
    question.decisions = {LongRunQuestion::Decision::stop};
    run(endless, sequence());
    // The record was not cleared after the previous run, so this is one question from that run and
    // one from the new one.
    EXPECT_EQ(question.asked.size(), 2);

    // A run that ends while asked closes the question; the late answer changes nothing.
    question.asked.clear();
    // With no decisions the question stays open while the script goes on. Its 700 ms pass the
    // limit more than once, yet only one question may be asked.
    question.decisions = {};
    // Earlier runs may have closed questions too, so only the difference counts.
    const int closedBefore = question.closed;
    const Outcome ended = run(QStringLiteral("function run(input) { var t = Date.now(); "
                                             "while (Date.now() - t < 700) {} }"),
        sequence());
    EXPECT_EQ(question.asked.size(), 1);
    EXPECT_TRUE(ended.errors().isEmpty());
    // The close may arrive through the event loop after run() has returned, so it is waited for
    // before the exact count is checked.
    TesselTest::waitUntil([&] { return question.closed > closedBefore; }, 2000);
    EXPECT_EQ(question.closed, closedBefore + 1);

    // No question installed: the limit answers Stop.
    LongRunQuestion::install(nullptr);
    EXPECT_EQ(run(endless, sequence()).errors().size(), 1);
}

// Tests the bound on memory growth with a run that exceeds it, one that does not, and one whose
// size cannot be read.
TEST_F(CustomScriptRunTest, TheMemoryGuard)
{
    // A shift by 20 multiplies by 1048576, so this is 96 MB, the figure the error message names.
    CustomScriptFunction::memoryMarginForTesting() = std::int64_t(96) << 20;
    const Outcome eaten = run(QStringLiteral("function run(input) { var a = []; "
                                             "for (var i = 0; ; ++i) a.push({n: i, s: 'x' + i}); }"),
        sequence());
    // The exact text matters: no question is installed, so reaching the time limit would also stop
    // the run, but with another message.
    EXPECT_EQ(eaten.errors(), QStringList{"Custom Script \"S\": stopped, it used more than 96 MB of memory."});
    EXPECT_LT(eaten.seconds, 30);

    const Outcome small = run(QStringLiteral("function run(input) { var a = []; "
                                             "for (var i = 0; i < 1000; ++i) a.push(i); input.volume = a.length; }"),
        sequence());
    EXPECT_TRUE(small.errors().isEmpty()) << "a second run then works";
    EXPECT_EQ(small.function->output()->valueForKey(u"volume").realValue(), 1000.0);

    // Without a size to read the bound is off: nothing stops a growing run.
    TCMemorySampler::shared().statmPath = QStringLiteral("/nonexistent/statm");
    // 200000 objects need well over 1 MB, so the run could not finish if the bound were still in
    // force.
    CustomScriptFunction::memoryMarginForTesting() = std::int64_t(1) << 20;
    const Outcome unbounded = run(QStringLiteral("function run(input) { var a = []; "
                                                 "for (var i = 0; i < 200000; ++i) a.push({n: i}); }"),
        sequence());
    EXPECT_TRUE(unbounded.errors().isEmpty());
}

// Does by hand what run() does, because here the main thread has to interrupt the script while the
// worker is inside perform().
TEST_F(CustomScriptRunTest, QuittingEndsAnEndlessScript)
{
    CustomScript script;
    script.name = QStringLiteral("loop");
    script.source = QStringLiteral("function run(input) { while (true) {} }");
    auto function = std::make_shared<CustomScriptFunction>(script, std::make_shared<CustomScriptConsole>());
    auto context = std::make_shared<TesselBasicFunctionContext>();
    function->setContext(context);
    function->setInputObject(sequence(), QStringLiteral("source"));
    std::atomic<bool> done{false};
    std::thread worker([&] {
        function->perform();
        done = true;
    });
    // The run may start late on a loaded machine, and an interrupt before it starts finds nothing to
    // stop: interrupt until it has ended.
    bool interrupted = false;
    // Bounds the loop, so an interrupt that has no effect makes the test fail here instead of
    // repeating without end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        // Only the last result is kept: a call that came before the run had started is made good
        // by a later one.
        interrupted = CustomScriptFunction::interruptAllRuns(2000);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(interrupted);
    // Must come before the errors are read, as the worker writes to the context until perform()
    // returns.
    worker.join();
    EXPECT_TRUE(done);
    // An interrupted run ends with one reported error; it does not vanish silently.
    EXPECT_EQ(context->reportedErrors().size(), 1);
}

// Longer durations are rounded to whole seconds, with 12.5 going up to 13, while a short one such
// as 0.34 keeps one decimal.
TEST(CustomScriptDurations, DurationDescriptions)
{
    EXPECT_EQ(CustomScriptFunction::durationDescription(12.5), QStringLiteral("13 s"));
    EXPECT_EQ(CustomScriptFunction::durationDescription(10.02), QStringLiteral("10 s"));
    EXPECT_EQ(CustomScriptFunction::durationDescription(0.34), QStringLiteral("0.3 s"));
    // The question's text uses the same rounding, so 10.4 reads as 10 s.
    EXPECT_EQ(
        LongRunQuestion::message(QStringLiteral("loop"), 10.4), QStringLiteral("\"loop\" has been running for 10 s."));
}

} // namespace
