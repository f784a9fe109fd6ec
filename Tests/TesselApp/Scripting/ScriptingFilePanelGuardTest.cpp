/*
 * Checks the service that stands in for file panels: it answers a panel with the path queued by
 * answerNext, or cancels it when nothing is queued. The queue, the counters and the last answers
 * sit in one state shared by all guards, so the fixture clears it before each test. The tests call
 * the guard through the installed FilePanelService, and then read that state to see how the panel
 * was counted.
 */
#include "TesselTestSupport.h"

#include <TesselApp/Scripting/ScriptingFilePanelGuard.h>

#include <gtest/gtest.h>

namespace {

/// The guard for one test, with the counters and answers of earlier tests cleared and the panel
/// service in place before it put back afterwards.
class ScriptingFilePanelGuardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved first, because TearDown must put this pointer back while m_guard still lives; the
        // guard is destroyed with the fixture, after TearDown.
        m_previous = FilePanelService::installed();
        ScriptingFilePanelGuard::install();
        FilePanelService::install(m_previous);
        // A second install changes nothing, so the test puts the guard in place itself.
        ScriptingFilePanelGuard::install();
        EXPECT_EQ(FilePanelService::installed(), m_previous);
        m_guard = std::make_unique<ScriptingFilePanelGuard>();
        FilePanelService::install(m_guard.get());
        ScriptingFilePanelGuard::state() = {};
    }
    void TearDown() override { FilePanelService::install(m_previous); }

    FilePanelService &panels() { return *FilePanelService::installed(); }

    FilePanelService *m_previous = nullptr;
    std::unique_ptr<ScriptingFilePanelGuard> m_guard;
};

TEST_F(ScriptingFilePanelGuardTest, NothingQueuedCancelsEveryPanel)
{
    EXPECT_TRUE(ScriptingFilePanelGuard::isInstalled());
    EXPECT_EQ(panels().chooseSaveDestination({}), std::nullopt);
    EXPECT_TRUE(panels().chooseFilesToOpen({}).isEmpty());
    EXPECT_EQ(ScriptingFilePanelGuard::state().cancelled, 2);
    EXPECT_EQ(ScriptingFilePanelGuard::state().answered, 0);
}

TEST_F(ScriptingFilePanelGuardTest, AQueuedAnswerServesExactlyOnePanel)
{
    ScriptingFilePanelGuard::answerNext("/a/one.tessel");
    EXPECT_EQ(panels().chooseFileToOpen("Open", {}), QString("/a/one.tessel"));
    EXPECT_EQ(ScriptingFilePanelGuard::state().lastAnswers, QStringList{"/a/one.tessel"});
    EXPECT_EQ(ScriptingFilePanelGuard::state().answered, 1);
    EXPECT_TRUE(panels().chooseFilesToOpen({}).isEmpty());
    EXPECT_EQ(ScriptingFilePanelGuard::state().cancelled, 1);
    // A cancel leaves the last answer as it was.
    EXPECT_EQ(ScriptingFilePanelGuard::state().lastAnswer, QString("/a/one.tessel"));

    // Where the request allows several files, the further paths follow the first in their given
    // order, and they are used up with it.
    ScriptingFilePanelGuard::answerNext("/b/first.wav", {"/b/second.wav", "/b/third.wav"});
    FilePanelService::OpenRequest several;
    several.allowsMultipleFiles = true;
    EXPECT_EQ(panels().chooseFilesToOpen(several), (QStringList{"/b/first.wav", "/b/second.wav", "/b/third.wav"}));
    EXPECT_TRUE(ScriptingFilePanelGuard::state().nextAlsoAnswers.isEmpty());
    // The second call replaces the first, whose path is then neither given nor counted: the three
    // answered panels are one.tessel, first.wav and saved.tessel.
    ScriptingFilePanelGuard::answerNext("/c/replaced.tessel");
    ScriptingFilePanelGuard::answerNext("/c/saved.tessel");
    EXPECT_EQ(panels().chooseSaveDestination({}), QString("/c/saved.tessel"));
    EXPECT_EQ(ScriptingFilePanelGuard::state().answered, 3);
}

TEST_F(ScriptingFilePanelGuardTest, CompletionFormsAnswerAfterTheCallerReturns)
{
    ScriptingFilePanelGuard::answerNext("/d/sheet.tessel");
    // The outer optional tells whether the completion has run, the inner one whether a path was
    // chosen or the panel cancelled.
    std::optional<std::optional<QString>> saved;
    panels().beginChoosingSaveDestination({}, [&](const std::optional<QString> &chosen) { saved = chosen; });
    EXPECT_FALSE(saved.has_value());
    EXPECT_EQ(ScriptingFilePanelGuard::state().answered, 1);
    EXPECT_TRUE(TesselTest::waitUntil([&] { return saved.has_value(); }, 2000));
    EXPECT_EQ(*saved, QString("/d/sheet.tessel"));

    std::optional<QStringList> opened;
    // With nothing queued the completion still runs, later and with an empty list, so a waiting
    // caller gets its cancel.
    panels().beginChoosingFilesToOpen({}, [&](const QStringList &chosen) { opened = chosen; });
    EXPECT_FALSE(opened.has_value());
    EXPECT_TRUE(TesselTest::waitUntil([&] { return opened.has_value(); }, 2000));
    EXPECT_TRUE(opened->isEmpty());
    EXPECT_EQ(ScriptingFilePanelGuard::state().cancelled, 1);
}

} // namespace
