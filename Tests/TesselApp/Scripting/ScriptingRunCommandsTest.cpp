/*
 * Runs small test Functions through the scripting commands for single runs, batches and graphs,
 * and checks the replies against the document's state. The fixture registers three Functions, one
 * that makes an object, one that reports an error and one that hands its input on, and opens a
 * linked document for each test. A command's effect is then read in two places: the JSON reply and
 * the document's own objects and notices. Much of it is about which alert belongs to which run,
 * since the document keeps an alert pending after the run that wrote it.
 */
#include "ScriptingDocumentTestSupport.h"

#include <TesselApp/Document/DocumentNotices.h>
#include <TesselApp/Functions/FunctionRuns.h>

#include <TesselPluginAPI/Functions/Function.h>
#include <TesselPluginAPI/Functions/TesselFunctionContext.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>

using namespace ScriptingTesting;
using DocumentTesting::makeObject;

namespace {

/// Makes one new object, from nothing.
class MakesOne : public Function
{
    TESSEL_FUNCTION(MakesOne)
    void perform() override
    {
        TesselObjectPtr made = outputObjectOfType(QStringLiteral("TesselObject"));
        // A label that is missing or not text falls back to "made", so the Function also runs
        // without parameters.
        const TCValue label = valueForKey(QStringLiteral("label"));
        made->setValueForKey(TCValue(label.isText() ? label.text() : QStringLiteral("made")), TCKey("name"));
    }
    bool needsInput() const override { return false; }
    std::vector<TesselInputDescriptor> inputDescriptors() const override { return {}; }
};
/// Reports an error and gives nothing.
class Breaks : public Function
{
    TESSEL_FUNCTION(Breaks)
    void perform() override { context()->reportError(QStringLiteral("Breaks: it broke")); }
    bool needsInput() const override { return false; }
    std::vector<TesselInputDescriptor> inputDescriptors() const override { return {}; }
};
/// Gives back its one input.
class PassOn : public Function
{
    TESSEL_FUNCTION(PassOn)
    void perform() override { setOutputToInputForPurpose(QStringLiteral("source")); }
    // This single input matters to the batch tests: left free, it takes the pool selection, and
    // once a request fills it, nothing is left to take it.
    std::vector<TesselInputDescriptor> inputDescriptors() const override
    {
        return {TesselInputDescriptor::descriptorWithPurpose("source", "TesselObject")};
    }
};

class ScriptingRunCommandsTest : public ScriptingDocumentTest
{
protected:
    // The base class is set up first, and the Functions are registered before the document is
    // made, so that every test starts with all three names known.
    void SetUp() override
    {
        ScriptingDocumentTest::SetUp();
        TesselFunctionRegistry::registerFunctionClass(TesselFunctionClass::of<MakesOne>());
        TesselFunctionRegistry::registerFunctionClass(TesselFunctionClass::of<Breaks>());
        TesselFunctionRegistry::registerFunctionClass(TesselFunctionClass::of<PassOn>());
        doc = &newLinkedDocument();
    }
    // The registry is static and outlives the fixture, so it is emptied here, or the registrations
    // would carry over into the next test.
    void TearDown() override
    {
        TesselFunctionRegistry::unregisterAll();
        ScriptingDocumentTest::TearDown();
    }
    ScriptValue member(const ScriptValue &reply, const char *key) { return reply[QString::fromLatin1(key)].value(); }

    // Not owned: points at the document that newLinkedDocument() returned by reference in SetUp().
    TesselDocument *doc = nullptr;
};

} // namespace

TEST_F(ScriptingRunCommandsTest, RefusalsComeBeforeAnythingRuns)
{
    // An unknown graph is refused even beside a valid Function name. The two pool selection cases
    // fail for different reasons: MakesOne declares no input at all, while PassOn's only input,
    // "source", is already filled by the request.
    const struct
    {
        const char *method;
        const char *parameters;
        const char *failure;
    } cases[] = {
        {"functions.run", R"({"name":"Ghost"})", "-32000 No Function named Ghost"},
        {"functions.run", R"({})", "-32602 'name' must be a string"},
        {"functions.batch", R"({"name":"Ghost"})", "-32000 No Function named Ghost"},
        {"functions.batch", R"({"graph":"none","name":"PassOn"})", "-32000 No Function Graph none"},
        {"functions.batch", R"({"name":"MakesOne"})", "-32000 No input takes the pool selection"},
        {"functions.batch", R"({"name":"PassOn","inputs":{"source":"a"}})", "-32000 No input takes the pool selection"},
        {"graphs.run", R"({"id":"none","parameters":{"x":1}})", "-32000 No Function Graph none"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(failure(QString::fromLatin1(c.method), QString::fromLatin1(c.parameters)).toStdString(), c.failure)
            << c.method << " " << c.parameters;
    // No refused request may leave an object behind, MakesOne's included.
    EXPECT_TRUE(doc->model().objects().empty());
}

TEST_F(ScriptingRunCommandsTest, ARunAnswersTheSummaryAfterItsResultWithItsOwnAlert)
{
    // MakesOne declares no inputs, yet the request gives it a "source": the surplus entry does not
    // stop the run.
    ScriptValue summary = result(QStringLiteral("functions.run"),
        QStringLiteral(R"({"name":"MakesOne","inputs":{"source":5},"parameters":{"label":"first"}})"));
    EXPECT_EQ(member(summary, "objects"), ScriptValue(1));
    EXPECT_EQ(member(summary, "error"), ScriptValue());
    ASSERT_EQ(doc->model().objects().size(), 1u);
    EXPECT_EQ(doc->model().objects().front()->valueForKey(u"name").text(), QStringLiteral("first"));

    // A function's own error shows as the notice and fails nothing.
    summary = result(QStringLiteral("functions.run"), QStringLiteral(R"({"name":"Breaks"})"));
    // "objects" counts what the document holds after the run and not what the run made: Breaks
    // adds nothing, and the count stays at the 1 left by the run before.
    EXPECT_EQ(member(summary, "notice"), ScriptValue(QStringLiteral("Breaks: it broke")));
    EXPECT_EQ(member(summary, "objects"), ScriptValue(1));

    // An alert from before a run is never reported as the run's; one written during it, even the same text
    // again, is.
    doc->notices().setErrorMessage(QStringLiteral("An earlier alert"));
    summary = result(QStringLiteral("functions.run"), QStringLiteral(R"({"name":"MakesOne"})"));
    EXPECT_EQ(member(summary, "error"), ScriptValue());
    EXPECT_EQ(member(summary, "objects"), ScriptValue(2));
}

TEST_F(ScriptingRunCommandsTest, ABatchReportsOnlyTheAlertsOfItsOwnRun)
{
    // The objects are put in place directly, so the index is reset by hand before objects.select
    // has to find "a" by its id.
    doc->model().objects() = {makeObject(QStringLiteral("a"), QStringLiteral("A"))};
    doc->resetObjectIndex();
    const QString nothingSelected = QStringLiteral("PassOn: nothing is selected in the pool.");
    // The second round writes the very text that is already pending. Comparing the message before
    // and after the run would miss it, so both rounds must report it.
    for (int round = 0; round < 2; ++round) {
        // A batch with nothing selected is no refusal: it answers a full report with three empty
        // lists and the reason as its message.
        const ScriptValue report = result(QStringLiteral("functions.batch"), QStringLiteral(R"({"name":"PassOn"})"));
        EXPECT_EQ(text(report),
            text(ScriptValue{{"ran", ScriptValue(ScriptValue::Array{})}, {"skipped", ScriptValue(ScriptValue::Array{})},
                {"failed", ScriptValue(ScriptValue::Array{})}, {"cancelled", false}, {"message", nothingSelected}}))
            << "round " << round;
    }
    // The counter goes up with each write and not with each change, which is how a repeated alert
    // can be told from an old one.
    EXPECT_EQ(doc->notices().errorMessageWrites(), 2u) << "the repeat counts though it changes nothing";

    result(QStringLiteral("objects.select"), QStringLiteral(R"({"ids":["a"]})"));
    // This run has an object to work on and writes no such alert, so the old text must stay out of
    // its report although the document still shows it. "ran" lists the object by its name "A",
    // where the selection used the id "a".
    const ScriptValue report = result(QStringLiteral("functions.batch"), QStringLiteral(R"({"name":"PassOn"})"));
    EXPECT_EQ(text(member(report, "ran")), R"(["A"])") << text(report);
    EXPECT_EQ(doc->notices().errorMessage(), nothingSelected) << "the earlier alert is still pending";
    EXPECT_NE(member(report, "message"), ScriptValue(nothingSelected)) << text(report);
}
