/*
 * Sends app-level scripting commands to a registry as JSON-RPC text and checks the replies,
 * several of them byte for byte. The fixture registers the commands on its own registry, replaces
 * the quit action with a counter and puts the launched flag back to false. These last two are
 * static settings outside the fixture, so they are reset after each test. Requests go through
 * call(), which runs the event loop until the reply arrives; pure helpers such as the memory
 * parser are called directly.
 */
#include "../Shell/DocumentShellTestSupport.h"

#include <TesselApp/Scripting/ScriptingChannel.h>
#include <TesselApp/Scripting/ScriptingCommands.h>
#include <TesselApp/Scripting/ScriptingPreferences.h>
#include <TesselApp/Scripting/ScriptingWindowList.h>

#include <TesselScripting/ScriptCommandRegistry.h>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace ShellTesting;

namespace {

class ScriptingApplicationCommandsTest : public ShellTest
{
protected:
    void SetUp() override
    {
        // The shell fixture is set up first and torn down last, so the hooks below live wholly
        // inside its lifetime.
        ShellTest::SetUp();
        ScriptingCommands::registerAll(registry);
        // A quit request raises a count here, which lets a test see both that it came and when.
        ScriptingCommands::setQuitActionForTesting([this] { ++quitRequests; });
        ScriptingChannel::setHasLaunchedForTesting(false);
    }
    void TearDown() override
    {
        // The installed action captures `this`, so it is removed before the fixture is destroyed.
        ScriptingCommands::setQuitActionForTesting({});
        ScriptingChannel::setHasLaunchedForTesting(false);
        ShellTest::TearDown();
    }

    /// The reply to one call, with main-thread work run.
    QByteArray call(const QString &method, const QString &parameters = QStringLiteral("{}"))
    {
        std::optional<QByteArray> reply;
        // Kept apart from `reply`, because the callback may deliver an empty optional, and that
        // also ends the wait.
        bool done = false;
        // The two-argument arg() fills both places in one pass, so a "%1" inside the parameters
        // would be left alone. The parameters go in unquoted and must be valid JSON themselves.
        registry.respond(
            QStringLiteral(R"({"jsonrpc":"2.0","id":1,"method":"%1","params":%2})").arg(method, parameters).toUtf8(),
            [&](std::optional<QByteArray> bytes) {
                reply = std::move(bytes);
                done = true;
            });
        // A fatal assertion cannot be used in a function that returns a value. A timeout is
        // recorded as a failure and the caller gets an empty array.
        EXPECT_TRUE(waitUntil([&] { return done; }, 5000));
        return reply.value_or(QByteArray());
    }

    ScriptCommandRegistry registry;
    int quitRequests = 0;
};

TEST_F(ScriptingApplicationCommandsTest, TheGreetingNamesTheBuildAndTheSettingsInUse)
{
    const QString pid = QString::number(::getpid());
    EXPECT_EQ(ScriptingCommands::greeting("0.1.0", "12", "").jsonData(),
        QStringLiteral(
            R"({"app":"Tessel","build":"12","commit":"","pid":%1,"preferences":null,"protocol":1,"version":"0.1.0"})")
            .arg(pid)
            .toUtf8());
    const QString suite = m_folder.filePath("suite.plist");
    // The greeting looks the preferences up when it is made: null above, the suite's path while
    // redirected. The redirect lasts until the returned function is called.
    const auto restore = ScriptingPreferences::redirect(suite);
    EXPECT_EQ(*ScriptingCommands::greeting("1", "2", "abc")["preferences"], ScriptValue(suite));
    restore();
    const ScriptValue hello = ScriptValue::parse(call("app.hello"));
    EXPECT_EQ(*(*hello["result"])["app"], ScriptValue("Tessel"));
}

TEST_F(ScriptingApplicationCommandsTest, MemoryIsRoundedToATenthOfAMebibyte)
{
    // The last two rows sit on either side of a rounding step: 0.15 MiB is 157286.4 bytes, so
    // 157287 gives 0.2 and 157286 gives 0.1. Likewise 52428 is just under 0.05 MiB and gives 0.
    const struct
    {
        std::int64_t bytes;
        double megabytes;
    } cases[] = {{160852378, 153.4}, {104858, 0.1}, {0, 0}, {52428, 0.0}, {157287, 0.2}, {157286, 0.1}};
    for (const auto &c : cases)
        EXPECT_EQ(ScriptingCommands::megabytes(c.bytes), c.megabytes) << c.bytes;
    // Anonymous memory and swap are added, and a kB counts as 1024 bytes: 1000 + 24 = 1024 kB, or
    // 1048576 bytes. Text with neither line gives 0 rather than an error.
    EXPECT_EQ(ScriptingCommands::memoryFootprintBytes("Name:\tTessel\nRssAnon:\t    1000 kB\nVmSwap:\t      24 kB\n"),
        1024 * 1024);
    EXPECT_EQ(ScriptingCommands::memoryFootprintBytes("Name:\tTessel\n"), 0);
    EXPECT_GT(ScriptingCommands::memoryFootprintBytes(), 0);
    const ScriptValue health = *ScriptValue::parse(call("app.health"))["result"];
    EXPECT_GT(*(*health["memoryMB"]).doubleValue(), 0);
    EXPECT_GT(*(*health["heapInUseMB"]).doubleValue(), 0);
    // Free heap, trims and panel counts may rightly be zero, so these checks ask just for a
    // number.
    EXPECT_TRUE((*health["heapFreeMB"]).doubleValue().has_value());
    EXPECT_TRUE((*health["heapTrims"]).doubleValue().has_value());
    EXPECT_TRUE((*health["filePanelsAnswered"]).doubleValue().has_value());
    EXPECT_TRUE((*health["filePanelsCancelled"]).doubleValue().has_value());
    EXPECT_EQ(call("app.mainPing"), R"({"id":1,"jsonrpc":"2.0","result":{"pong":true}})");
}

TEST_F(ScriptingApplicationCommandsTest, FramesAreMeasuredFromThePrimaryScreensTop)
{
    EXPECT_EQ(ScriptingWindowList::frameValue(QRect(100, 317, 800, 600), QRect(0, 0, 1728, 1117)).jsonData(),
        "[100,317,800,600]");
    // The primary screen's top is subtracted from y: 40 - 25 = 15. A window left of the screen
    // keeps its negative x.
    EXPECT_EQ(
        ScriptingWindowList::frameValue(QRect(-20, 40, 10, 5), QRect(0, 25, 100, 100)).jsonData(), "[-20,15,10,5]");
    EXPECT_EQ(call("app.windows"), R"({"id":1,"jsonrpc":"2.0","result":[]})");
}

TEST_F(ScriptingApplicationCommandsTest, QuitGuardsUnsavedChangesOnceLaunched)
{
    DocumentRecord &record = controller->newDocument();
    markEdited(&record);

    // Before launch nothing is looked at: the edited document stays, and the quit goes ahead.
    EXPECT_EQ(call("app.quit", R"({"discard":1})"), R"({"id":1,"jsonrpc":"2.0","result":{"quitting":true}})");
    EXPECT_EQ(controller->documents().size(), 1);
    // The reply is already here but the quit action has not run: it follows later, from the event
    // loop.
    EXPECT_EQ(quitRequests, 0);
    // Waiting for at least one, then comparing exactly, makes a doubled quit show up as a failure.
    EXPECT_TRUE(TesselTest::waitUntil([&] { return quitRequests >= 1; }));
    EXPECT_EQ(quitRequests, 1);

    ScriptingChannel::setHasLaunchedForTesting(true);
    EXPECT_EQ(call("app.quit"),
        R"({"error":{"code":-32002,"message":"The open document has unsaved changes: save it, or pass \"discard\": true"},"id":1,"jsonrpc":"2.0"})");
    // The same 1 was accepted before launch, when the parameter was not looked at; now a number
    // does not pass for true.
    EXPECT_EQ(call("app.quit", R"({"discard":1})"),
        R"({"error":{"code":-32602,"message":"'discard' must be true or false"},"id":1,"jsonrpc":"2.0"})");
    EXPECT_EQ(controller->documents().size(), 1);
    // Gives a quit wrongly queued by the two refused calls time to run before the count is
    // compared.
    DocumentTesting::spin(300);
    EXPECT_EQ(quitRequests, 1);

    EXPECT_EQ(call("app.quit", R"({"discard":true})"), R"({"id":1,"jsonrpc":"2.0","result":{"quitting":true}})");
    EXPECT_TRUE(controller->documents().isEmpty());
    EXPECT_TRUE(presenter.questions.isEmpty()) << "closed unasked";
    EXPECT_TRUE(TesselTest::waitUntil([&] { return quitRequests >= 2; }));
    EXPECT_EQ(quitRequests, 2);

    // With nothing open, or an untitled unedited document, no discard is needed.
    controller->newDocument();
    EXPECT_EQ(call("app.quit"), R"({"id":1,"jsonrpc":"2.0","result":{"quitting":true}})");
    EXPECT_TRUE(controller->documents().isEmpty());
    // Lets the quit queued by the last call reach the counter before TearDown removes it.
    DocumentTesting::spin(300);
}

TEST_F(ScriptingApplicationCommandsTest, TheCommandSetIsRegisteredWithItsSummaries)
{
    const struct
    {
        const char *name;
        const char *summary;
        bool mainThread;
    } expected[] = {
        {"app.hello", "Tessel's name, version and process, and the protocol version.", false},
        {"app.mainPing", "Answers from the main thread; slow or no answer while it is busy.", true},
        {"app.health",
            "Memory in use (resident anonymous memory and swap, as /proc/self/status counts them), the "
            "allocator's blocks in use and free, and how often the heap was trimmed.",
            false},
        {"app.windows", "The windows on screen, with frames in screen points from the top left.", true},
        {"app.quit", "Quits Tessel, after this answer has gone out.", true},
    };
    for (const auto &e : expected) {
        const auto command = registry.command(e.name);
        // Fatal, because the next lines dereference the command.
        ASSERT_TRUE(command) << e.name;
        EXPECT_EQ(command->summary, e.summary);
        EXPECT_EQ(command->onMainThread, e.mainThread) << e.name;
    }
    // Checked before the element is indexed. The parameter is optional, which is why app.quit can
    // be called above with no parameters.
    ASSERT_EQ(registry.command("app.quit")->parameters.size(), 1u);
    EXPECT_EQ(registry.command("app.quit")->parameters[0].name, "discard");
    EXPECT_TRUE(registry.command("app.quit")->parameters[0].optional);
}

} // namespace
