// The Output Setup sheet: it edits a copy of the document's set-up, resizes or recalls routings on a
// count change, tests through the edited routing and puts the document's back, and OK is one undo
// step that also remembers the routing, as python3 plistlib reads it from the preferences file.
#include "../../TesselApp/Document/DocumentTestSupport.h"

#include "TesselTestSupport.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/MainWindow/Views/PlayerSheets.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Playback/Views/OutputSetupView.h"
#include "TesselApp/Preferences/TesselPreferences.h"
#include "TesselApp/Shell/ApplicationPreferences.h"
#include "TesselApp/Shell/Views/PreferencesServices.h"

#include <Controls/TesselSmallMenu.h>
#include <TesselCore/TCUndoManager.h>
#include <TesselPlayback/OfflineBackend.h>
#include <TesselPlayback/TesselAudioHost.h>

#include <Controls/TesselButton.h>
#include <Controls/TesselSymbolButton.h>
#include <TesselApp/Shell/HelpTopicPresenter.h>

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

#include <gtest/gtest.h>

namespace {

// Each test opens the sheet over one document that has a real undo manager and the shared
// application preferences, edits it through the view's own calls, and then reads the edited
// set-up, the document or the preferences. The preferences hold the test level and the remembered
// routings, so they have to exist before the first sheet is made.
class OutputSetupViewTest : public DocumentTesting::DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        application.emplace(makePreferencesServices());
        doc.undoManager = &undo;
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp, so the preferences go while the base
        // fixture is still in place.
        application.reset();
        DocumentTest::TearDown();
    }
    // Every call makes a new view with its own edited copy, so nothing carries over between sheets
    // except through the document or the preferences. With the default null host the sheet can be
    // edited but a test does not start.
    std::unique_ptr<OutputSetupView> sheet(TesselAudioHost *audioHost = nullptr)
    {
        return std::make_unique<OutputSetupView>(doc, audioHost, &ApplicationPreferences::shared());
    }
    // Reads the outputs as the user sees them, from the text on each menu button in channel order,
    // rather than from the edited set-up.
    QStringList outputs(const OutputSetupView &view)
    {
        QStringList shown;
        for (const TesselSmallMenu *menu : view.outputMenus())
            shown.append(menu->trigger()->text());
        return shown;
    }

    // Optional, so that SetUp and TearDown decide when it lives instead of the fixture's
    // constructor and destructor.
    std::optional<ApplicationPreferences> application;
    TesselDocument doc;
    TCUndoManager undo;
};

// Stands in for the real help presenter and keeps the topics asked for, in order, so a test can
// check both the name and the number of requests.
class RecordingHelp : public HelpTopicPresenter
{
public:
    void show(const QString &topic) override { topics.append(topic); }
    QStringList topics;
};

TEST_F(OutputSetupViewTest, TheHelpButtonOpensTheOutputSetupChapter)
{
    RecordingHelp help;
    HelpTopicPresenter::install(&help);
    auto view = sheet();
    ASSERT_NE(view->helpButton(), nullptr);
    EXPECT_EQ(view->helpButton()->toolTip(), QStringLiteral("The Output Setup chapter of the manual"));
    EXPECT_EQ(qobject_cast<TesselSymbolButton *>(view->helpButton())->symbol(), QStringLiteral("questionmark.circle"));
    view->helpButton()->click();
    // The presenter is a local object, so it is taken out again before it goes out of scope.
    HelpTopicPresenter::install(nullptr);
    EXPECT_EQ(help.topics, QStringList{QStringLiteral("Output Setup")});
}

TEST_F(OutputSetupViewTest, CountChangesPresetsAndWarnings)
{
    auto view = sheet();
    EXPECT_FALSE(view->arrangementMenu()->isEnabled());
    EXPECT_EQ(view->arrangementNote()->text(), QStringLiteral("One or two channels are always a line."));

    // 2 → 4 keeps the first two outputs and routes the new channels in order.
    view->chooseOutput(1, QStringLiteral("2"));
    // Channels count from 1 and only the named channel changes: nothing is swapped, which the
    // warning case below relies on to get two channels onto one output.
    view->chooseOutput(2, QStringLiteral("1"));
    // Text that is not a number is ignored, so channel 2 stays on output 1.
    view->chooseOutput(2, QStringLiteral("x"));
    view->channelsField()->setValue(4);
    EXPECT_EQ(view->edited().routedOutputs(), (QList<qint64>{2, 1, 3, 4}));
    EXPECT_EQ(view->outputMenus().size(), 4);
    EXPECT_TRUE(view->arrangementMenu()->isEnabled());
    EXPECT_EQ(
        view->arrangementNote()->text(), QStringLiteral("A circle of channels: past channel 4 comes channel 1 again."));
    view->chooseArrangement(QStringLiteral("line"));
    EXPECT_EQ(
        view->arrangementNote()->text(), QStringLiteral("A row of channels: channel 1 and channel 4 are the ends."));

    // Presets: "Pairs front to rear" only for even counts of 4 and more.
    view->choosePreset(QStringLiteral("pairs"));
    // The pairs preset goes round the circle: even outputs rise on one side and odd ones come back
    // on the other. Four channels give 1, 2, 4, 3 and six give 1, 2, 4, 6, 5, 3.
    EXPECT_EQ(view->edited().routedOutputs(), (QList<qint64>{1, 2, 4, 3}));
    view->setChannels(5);
    view->choosePreset(QStringLiteral("pairs")); // none for an odd count: nothing changes
    EXPECT_EQ(view->edited().routedOutputs(), (QList<qint64>{1, 2, 4, 3, 5}));
    EXPECT_FALSE(OutputSetup::pairsFrontToRear(5));
    view->choosePreset(QStringLiteral("inOrder"));
    EXPECT_TRUE(view->edited().isRoutedInOrder());
    // The button keeps its caption after a choice, because a preset is an action on the routing
    // and not a state the menu shows.
    EXPECT_EQ(view->presetsMenu()->trigger()->text(), QStringLiteral("Presets"));

    // Two channels on one output warn at once, each line the warning symbol beside its text; 8 → 4
    // keeps the first four entries.
    view->chooseOutput(2, QStringLiteral("1"));
    EXPECT_FALSE(view->warnings().isEmpty());
    const QList<QWidget *> lines = view->findChildren<QWidget *>(QStringLiteral("routingWarning"));
    ASSERT_EQ(lines.size(), view->warnings().size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto *symbol = lines[i]->findChild<QLabel *>(QStringLiteral("warningSymbol"));
        ASSERT_NE(symbol, nullptr);
        const QImage drawn = symbol->pixmap().toImage();
        ASSERT_FALSE(drawn.isNull()) << "the kit has the symbol";
        // Looks for the most opaque pixel, since the soft edges of the symbol would give a diluted
        // colour. Starting from transparent means a blank picture leaves alpha at 0 and fails the
        // check below.
        QColor mark(Qt::transparent);
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (drawn.pixelColor(x, y).alpha() > mark.alpha())
                    mark = drawn.pixelColor(x, y);
        EXPECT_TRUE(mark.red() == 255 && std::abs(mark.green() - 149) <= 3 && mark.blue() <= 3 && mark.alpha() > 150)
            << "the mark is drawn in orange: " << mark.name(QColor::HexArgb).toStdString();
        EXPECT_EQ(lines[i]->findChild<QLabel *>(QStringLiteral("warningText"))->text(), view->warnings()[i]);
    }
    view->setChannels(8);
    view->choosePreset(QStringLiteral("pairs"));
    // The pairs routing for eight is 1, 2, 4, 6, 8, 7, 5, 3, and the cut keeps its head without
    // renumbering, so output 6 stays in a set-up of four. The earlier 1, 2, 4, 3 does not come
    // back because it was never accepted with OK.
    view->setChannels(4);
    EXPECT_EQ(view->edited().routedOutputs(), (QList<qint64>{1, 2, 4, 6}));

    // The level is whole, within −60 … −6, and reads with a real minus sign.
    view->setTestLevel(-6.4);
    EXPECT_EQ(ApplicationPreferences::shared().outputTestLevelDB(), -6);
    EXPECT_EQ(view->levelLabel()->text(), QStringLiteral("\u22126 dB"));
    view->setTestLevel(-100);
    EXPECT_EQ(ApplicationPreferences::shared().outputTestLevelDB(), -60);
    // NaN compares false with both limits, so clamping alone would not catch it; it ends up at
    // -30.
    view->setTestLevel(std::nan(""));
    EXPECT_EQ(ApplicationPreferences::shared().outputTestLevelDB(), -30);
}

TEST_F(OutputSetupViewTest, OkIsOneUndoStepAndRemembersTheRouting)
{
    {
        auto view = sheet();
        view->setChannels(6);
        view->choosePreset(QStringLiteral("pairs"));
        view->findChild<QPushButton *>(QStringLiteral("defaultButton"))->click();
    }
    // A copy, so the undo below cannot change what is compared.
    const OutputSetup saved = doc.viewState().outputSetup();
    EXPECT_EQ(saved.channelCount(), 6);
    EXPECT_EQ(saved.routedOutputs(), (QList<qint64>{1, 2, 4, 6, 5, 3}));
    EXPECT_TRUE(undo.canUndo());
    EXPECT_TRUE(undo.undo());
    EXPECT_EQ(doc.viewState().outputSetup().channelCount(), 2);
    // One undo brought back two channels and left nothing to undo, so count and routing went in as
    // a single step.
    EXPECT_FALSE(undo.canUndo());

    // Cancel leaves the document alone; a count change brings back the remembered routing.
    {
        auto view = sheet();
        view->setChannels(6);
        // Undo took the routing out of the document but not out of the preferences. Without that
        // memory, growing from two channels would give 1, 2, 3, 4, 5, 6.
        EXPECT_EQ(view->edited().routedOutputs(), (QList<qint64>{1, 2, 4, 6, 5, 3}));
        view->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
    }
    EXPECT_EQ(doc.viewState().outputSetup().channelCount(), 2);

    // The script reads the file from another process, so pending values must be on disk first.
    ASSERT_TRUE(m_defaults->flush());
    const auto python = TesselTest::runPython(QStringLiteral(R"(
import plistlib, sys
d = plistlib.load(open(sys.argv[1], 'rb'))
print(d['pref.outputRoutingByChannels'])
)"),
        {m_folder.filePath(QStringLiteral("defaults.plist"))});
    ASSERT_TRUE(python.succeeded()) << python.describe();
    EXPECT_TRUE(QString::fromUtf8(python.standardOutput).contains(QStringLiteral("[1, 2, 4, 6, 5, 3]")))
        << python.standardOutput.toStdString();
}

TEST_F(OutputSetupViewTest, TestStepsThroughTheEditedRoutingAndPutsTheDocumentsBack)
{
    TesselAudioHost host(std::make_unique<OfflineBackend>(48000, 2));
    ASSERT_TRUE(host.start());
    QWidget window;
    window.show();
    PlayerSheets sheets(window, doc);
    // Raising the flag makes the sheet at once, which is why it can be fetched on the next line
    // without running the event loop.
    doc.notices().setShowOutputSetupSheet(true);
    auto *view = qobject_cast<OutputSetupView *>(sheets.outputSetupSheet());
    ASSERT_TRUE(view);
    view->setChannels(8);
    // 8 internal channels on a 2-output device: every output up to 8 is offered, 2 are tested.
    view->chooseOutput(1, QStringLiteral("2"));
    view->chooseOutput(2, QStringLiteral("1"));
    EXPECT_EQ(outputs(*view).mid(0, 3), (QStringList{"2", "1", "3"}));
    view->startTest();
    // No host is installed for the sheets; the test goes through a sheet given one.
    EXPECT_FALSE(view->testingChannel());

    // A second sheet over the same document, this time with the running host; the first one stays
    // open and is cancelled at the end.
    auto direct = sheet(&host);
    direct->setChannels(8);
    direct->chooseOutput(1, QStringLiteral("2"));
    direct->chooseOutput(2, QStringLiteral("1"));
    direct->testButton()->click();
    // The click starts channel 1 directly, before any event is handled; the later steps need the
    // event loop, which the waits keep running.
    ASSERT_EQ(direct->testingChannel(), std::optional<int>(1));
    EXPECT_EQ(direct->testButton()->text(), QStringLiteral("Stop"));
    ASSERT_TRUE(TesselTest::waitUntil([&] { return direct->testingChannel() == std::optional<int>(2); }, 3000));
    // The test ends by itself after channel 2, although eight channels are edited, because the
    // device has two outputs.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return !direct->testingChannel(); }, 3000));
    EXPECT_EQ(direct->testButton()->text(), QStringLiteral("Test"));
    direct->testButton()->click();
    EXPECT_TRUE(direct->testingChannel());
    // A click during a test stops it immediately, without waiting for the current channel to
    // finish.
    direct->testButton()->click();
    EXPECT_FALSE(direct->testingChannel());

    // Escape closes the sheet and lowers the flag, leaving the document as it was.
    view->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
    EXPECT_FALSE(doc.notices().showOutputSetupSheet());
    EXPECT_EQ(doc.viewState().outputSetup().channelCount(), 2);
}

} // namespace
