// The update commands over the checker (feeds, a check through its states, the status and its
// settings), and colour picks that fold into one undo step until the edit ends.
#include "../Help/RecordingUpdateAlerts.h"
#include "ScriptingDocumentTestSupport.h"

#include <TesselApp/Help/UpdateChecker.h>

#include <TesselCore/ObjectModel/Envelope.h>
#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/TesselDefaultsKeys.h>
#include <TesselCore/TesselUserDefaults.h>

#include <QtCore/QDir>

using namespace ScriptingTesting;

namespace {

// Puts a checker of the test's own in the shared slot that the scripting commands work on, so a
// test can send a command and then look at the same object through `checker`.
class ScriptingUpdateColourCommandsTest : public ScriptingDocumentTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up before the checker is installed and torn down after it is
        // removed, so the checker's time lies inside the base's.
        ScriptingDocumentTest::SetUp();
        checker = std::make_shared<UpdateChecker>();
        checker->setAlerts(alerts);
        UpdateChecker::setShared(checker);
    }
    void TearDown() override
    {
        // Empties the shared slot, so that no later test reaches this test's checker or its
        // recorded alerts.
        UpdateChecker::setShared(nullptr);
        ScriptingDocumentTest::TearDown();
    }
    std::shared_ptr<UpdateChecker> checker;
    std::shared_ptr<RecordingUpdateAlerts> alerts = std::make_shared<RecordingUpdateAlerts>();
};

} // namespace

TEST_F(ScriptingUpdateColourCommandsTest, FeedsChecksAndStatus)
{
    // The standard defaults outlast a single test. With both keys gone, the status has to answer
    // "notAsked" and null.
    TesselUserDefaults::standard().removeValue(QString(TesselDefaultsKeys::updateCheck));
    TesselUserDefaults::standard().removeValue(QString(TesselDefaultsKeys::skippedUpdateVersion));
    EXPECT_EQ(text(result("updates.status")),
        R"({"busy":false,"checks":0,"lastOutcome":"none","setting":"notAsked","skipped":null})");

    // With both arguments given the text wins and the path is ignored.
    EXPECT_EQ(text(result("updates.useFeed", R"({"json":"{}","path":"/x"})")), R"({"source":"text"})");
    EXPECT_EQ(checker->feedSource(), UpdateChecker::FeedSource::text("{}"));
    // The tilde is expanded to the home folder. The expected answer is joined from two raw strings
    // around that folder, since it differs from machine to machine.
    EXPECT_EQ(text(result("updates.useFeed", R"({"path":"~/feed.json"})")),
        (R"({"source":")" + QDir::homePath() + R"(/feed.json"})").toStdString());
    // An explicit null counts as an argument left out, so this goes back to the server just as a
    // call without arguments would.
    EXPECT_EQ(text(result("updates.useFeed", R"({"json":null})")),
        R"({"source":"https://tessel.dravolt.de/about/version.json"})");
    EXPECT_EQ(checker->feedSource(), UpdateChecker::FeedSource::server());
    EXPECT_EQ(failure("updates.useFeed", R"({"json":3})"), "-32602 'json' must be a string");
    EXPECT_EQ(failure("updates.checkNow", R"({"automatic":"yes"})"), "-32602 'automatic' must be true or false");
    EXPECT_EQ(registry.command("updates.useFeed")->summary,
        "For this run the update check reads this text (json) or file (path) "
        "instead of tessel.dravolt.de; with neither, tessel.dravolt.de again.");

    // Nothing listens there: a check of the server fails at once, without the network.
    checker->setBaseUrlForTesting(QUrl(QStringLiteral("http://127.0.0.1:9")));
    // The command answers before the check is over. `checksBefore` is the number of checks
    // completed so far, so a caller can wait for the count to pass it: 0 here, 1 at the second
    // check.
    EXPECT_EQ(text(result("updates.checkNow", R"({"automatic":true})")), R"({"checksBefore":0,"started":true})");
    ASSERT_TRUE(spinUntil([&] { return checker->status().completedChecks == 1; }));
    TesselUserDefaults::standard().setString(QString(TesselDefaultsKeys::updateCheck), "on");
    TesselUserDefaults::standard().setString(QString(TesselDefaultsKeys::skippedUpdateVersion), "2.1");
    EXPECT_EQ(text(result("updates.status")),
        R"({"busy":false,"checks":1,"lastOutcome":"failed","setting":"on","skipped":"2.1"})");
    EXPECT_EQ(text(result("updates.checkNow")), R"({"checksBefore":1,"started":true})");
    ASSERT_TRUE(spinUntil([&] { return checker->status().completedChecks == 2; }));
    EXPECT_EQ(alerts->shown.size(), 1) << "the automatic check failed silently, the manual one said so";

    // Without this the "on" stored above would satisfy the last expectation even if the question
    // had stored nothing.
    TesselUserDefaults::standard().removeValue(QString(TesselDefaultsKeys::updateCheck));
    EXPECT_EQ(text(result("updates.firstRunQuestion")), R"({"shown":true})");
    // The manual check's failure was the first alert, so the question is the second.
    ASSERT_TRUE(spinUntil([&] { return alerts->shown.size() == 2; }));
    EXPECT_TRUE(alerts->shown.last().startsWith("question: "));
    EXPECT_EQ(TesselUserDefaults::standard().stringValue(QString(TesselDefaultsKeys::updateCheck)), "on");
}

TEST_F(ScriptingUpdateColourCommandsTest, PicksFoldUntilTheEditEnds)
{
    TesselDocument &document = newLinkedDocument();
    const auto envelope = TesselObject::make<Envelope>();
    envelope->adoptIdentity("ENV");
    // The colour before any pick, which a full undo has to bring back.
    envelope->setValueForKey(TCValue(QStringLiteral("112233")), TCKey("envColour"));
    const auto fft = TesselObject::make<FFT>();
    fft->adoptIdentity("FFT");
    const auto plain = TesselObject::make<TesselObject>();
    plain->adoptIdentity("SEQ");
    // The casts give the braced list one element type, which the loop needs; `plain` already has
    // it.
    for (const TesselObjectPtr &object : {TesselObjectPtr(envelope), TesselObjectPtr(fft), plain})
        document.model().objects().push_back(object);
    // The objects went straight into the model's list, so the index is reset before the commands
    // look for them by id.
    document.resetObjectIndex();

    EXPECT_EQ(failure("colour.setObjectColour", R"({"id":"NONE","hex":"ff0000"})"), "-32000 No such object");
    EXPECT_EQ(failure("colour.setObjectColour", R"({"id":"ENV"})"), "-32602 'hex' must be a string");
    // An FFT takes `mid` and `high`. Giving `hex` as well does not make up for the absent `mid`.
    EXPECT_EQ(failure("colour.setObjectColour", R"({"id":"FFT","hex":"ff0000","high":"00ff00"})"),
        "-32602 'mid' must be a string");
    EXPECT_EQ(failure("colour.setObjectColour", R"({"id":"SEQ","hex":"ff0000"})"),
        "-32000 Not an envelope, pitch contour or FFT");

    const auto colour = [&] { return envelope->valueForKey(u"envColour").text(); };
    for (const char *hex : {"aa0000", "bb0000", "cc0000"})
        EXPECT_EQ(text(result("colour.setObjectColour", QStringLiteral(R"({"id":"ENV","hex":"%1"})").arg(hex))),
            R"({"type":"Envelope"})");
    EXPECT_EQ(colour(), "cc0000");
    // One undo goes from cc0000 straight to 112233; with a step for each pick it would stop at
    // bb0000.
    result("document.undo");
    EXPECT_EQ(colour(), "112233") << "three picks, one step";

    result("colour.setObjectColour", R"({"id":"ENV","hex":"aa0000"})");
    result("colour.setObjectColour", R"({"id":"ENV","hex":"bb0000"})");
    EXPECT_EQ(text(result("colour.endObjectColourEdit")), R"({"ended":true})");
    // Ending the edit closed the step that holds aa0000 and bb0000, so this pick opens a second
    // one. The undo takes back cc0000 alone and leaves bb0000.
    result("colour.setObjectColour", R"({"id":"ENV","hex":"cc0000"})");
    result("document.undo");
    EXPECT_EQ(colour(), "bb0000");
    EXPECT_EQ(
        text(result("colour.setObjectColour", R"({"id":"FFT","mid":"010203","high":"040506"})")), R"({"type":"FFT"})");
}
