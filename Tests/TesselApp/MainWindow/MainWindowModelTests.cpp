// The document window's headless rules: the playback defaults snapshot and the preference copies,
// the notation pane's drag rule, the minimum width, the importers' panel filters.
#include "../Preferences/PreferencesTestFixture.h"

#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/MainWindow/ImporterFileFilters.h"
#include "TesselApp/MainWindow/MainWindowPreferenceSync.h"
#include "TesselApp/MainWindow/NotationPreviewResize.h"
#include "TesselApp/MainWindow/NotationPreviewStateSync.h"
#include "TesselApp/MainWindow/PlaybackDefaultsSnapshot.h"
#include "TesselApp/MainWindow/WindowMinimumWidth.h"
#include "TesselApp/Notation/NotationPreview.h"
#include "TesselApp/Preferences/DocumentSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using PreferencesTesting::PreferencesTest;

namespace {

// Holds the window's rules to fixed expectations by calling the rule classes directly. The
// preference tests take a TesselPreferences from the fixture's create(), build a document and a
// sync on it, and expect a setter call to reach the document settings before it returns, once
// windowShown() has run. The notation pane, minimum width and file filter tests need no
// preferences and use plain TEST. The sync and minimum width objects keep state between calls, so
// the order of the steps within those tests is part of what they check.
class MainWindowPreferences : public PreferencesTest
{ };

} // namespace

TEST_F(MainWindowPreferences, TheSnapshotChangesWithItsOwnPreferencesOnly)
{
    TesselPreferences &p = create();
    // A value taken once, so later setters on p leave it alone. It is both the reference for the
    // comparisons and the source for restoring the port further down.
    const PlaybackDefaultsSnapshot before = PlaybackDefaultsSnapshot::from(p);
    p.setDefaultLinkColour(TesselColour{0.1, 0.2, 0.3, 1});
    EXPECT_EQ(PlaybackDefaultsSnapshot::from(p), before) << "the link colour is not one of them";
    p.setDefaultOSCPort(p.defaultOSCPort());
    EXPECT_EQ(PlaybackDefaultsSnapshot::from(p), before) << "the same value";
    p.setDefaultOSCPort(9001);
    EXPECT_NE(PlaybackDefaultsSnapshot::from(p), before);
    // The port goes back first. With 9001 still set, the next comparison would differ because of
    // the port and say nothing about the automation rate.
    p.setDefaultOSCPort(before.oscPort);
    p.setAutomationRateDMX(before.automationRateDMX + 1);
    EXPECT_NE(PlaybackDefaultsSnapshot::from(p), before) << "the last of the 38";
}

TEST_F(MainWindowPreferences, TheSyncCopiesOnShowThenOncePerSnapshotChange)
{
    TesselPreferences &p = create();
    TesselDocument document;
    MainWindowPreferenceSync sync(document, p, nullptr);
    p.setDefaultOSCPort(9100);
    EXPECT_EQ(sync.playbackDefaultsCopies(), 0) << "nothing before the window shows";

    // Changed before the window shows as well, so windowShown() has to pick up the current values
    // of all three preferences in one counted copy.
    p.setDefaultStripHeight(180);
    p.setInspectorDecimalPlaces(5);
    sync.windowShown();
    EXPECT_EQ(sync.playbackDefaultsCopies(), 1);
    EXPECT_EQ(document.settings().defaultOSCPort, 9100);
    EXPECT_EQ(document.settings().defaultStripHeight, 180);
    EXPECT_EQ(document.settings().inspectorDecimalPlaces, 5);

    // One step on the state the earlier rows left behind. The count is the growth of
    // playbackDefaultsCopies() during apply, not its total.
    struct Change
    {
        const char *what;
        std::function<void()> apply;
        int copies;
    };
    // The order matters: the second row sets "the same port" only because the first one left 9101
    // in place.
    const Change changes[] = {
        {"OSC port 9100 to 9101", [&] { p.setDefaultOSCPort(9101); }, 1},
        {"the same port again", [&] { p.setDefaultOSCPort(9101); }, 0},
        {"the link colour",
            [&] {
                p.setDefaultLinkColour(TesselColour{1, 0, 0, 1});
            },
            0},
        {"the strip height (a single copy)", [&] { p.setDefaultStripHeight(200); }, 0},
        {"the clear-logs switch", [&] { p.setClearLogsBeforeEachRun(!p.clearLogsBeforeEachRun()); }, 1},
    };
    for (const Change &change : changes) {
        // Read anew for each row, so a wrong count in one row does not spill into the next. No
        // event loop turn lies between the change and the check, so the copy has to happen inside
        // the setter.
        const int before = sync.playbackDefaultsCopies();
        change.apply();
        EXPECT_EQ(sync.playbackDefaultsCopies() - before, change.copies) << change.what;
    }
    EXPECT_EQ(document.settings().defaultOSCPort, 9101);
    // The strip height arrives although its row expects no counted copy: it reaches the settings
    // outside the snapshot that the counter follows.
    EXPECT_EQ(document.settings().defaultStripHeight, 200);
}

TEST_F(MainWindowPreferences, OnlyAChangedFontBumpsTheDocumentOnce)
{
    TesselPreferences &p = create();
    TesselDocument document;
    MainWindowPreferenceSync sync(document, p, nullptr);
    sync.windowShown();
    // Both baselines are read after windowShown(), which leaves out whatever the first copy does
    // to them.
    const qint64 revision = document.editRevision;
    const qint64 tick = document.editTicker().tick();

    sync.syncPlaybackDefaults();
    EXPECT_EQ(document.editRevision, revision) << "equal fonts change nothing";
    EXPECT_EQ(document.editTicker().tick(), tick);

    p.setDefaultFontColour(QStringLiteral("#FF0000"));
    EXPECT_EQ(document.settings().defaultFontColour, QStringLiteral("#FF0000"));
    EXPECT_EQ(document.editRevision, revision + 1);
    EXPECT_EQ(document.editTicker().tick(), tick + 1);
    // Toggling makes a real change whatever the default is; a fixed value could equal it and bump
    // nothing.
    p.setDefaultFontItalic(!p.defaultFontItalic());
    EXPECT_EQ(document.editRevision, revision + 2) << "one bump per change, whichever field";
}

TEST(MainWindowPreferenceSync, AStoredBufferSizeOutsideAFrameCountIsNone)
{
    // The edges are those of quint32: 4294967295 is the largest value kept, and one more would
    // wrap to 0 in a plain cast, just as -1 would turn into 4294967295. A stored 0 is a value and
    // stays distinct from none.
    const struct
    {
        std::optional<qint64> stored;
        std::optional<quint32> frames;
    } cases[] = {{std::nullopt, std::nullopt}, {-1, std::nullopt}, {0, 0u}, {256, 256u}, {4294967295LL, 4294967295u},
        {4294967296LL, std::nullopt}};
    // The fallback -999 only labels the row without a stored value; -1 would be mistaken for the
    // row that stores -1.
    for (const auto &c : cases)
        EXPECT_EQ(MainWindowPreferenceSync::bufferFrames(c.stored), c.frames) << c.stored.value_or(-999);
}

TEST(NotationPreviewResize, DragRuleAndTheStoredWidth)
{
    using Resize = NotationPreviewResize;
    using State = Resize::State;
    struct Case
    {
        const char *what;
        State start;
        double translation;
        bool ended;
        State expected;
    };
    // A state is shown, width, and the width at the start of the drag. The translation counts from
    // that start width, not from the current one: released at width 500 with start 420 and -80,
    // the result is 420 + 80 = 500, not 580. Closing gives 420 - 150 = 270, below 280, and falls
    // back to 420. Ending a drag clears the start width.
    const Case cases[] = {
        {"left past 900 stops at 900", {true, 420, {}}, -700, false, {true, 900, 420}},
        {"a little right during the drag", {true, 420, {}}, 100, false, {true, 320, 420}},
        {"right below 280 closes at once", {true, 420, 420}, 150, false, {false, 420, {}}},
        {"released between 280 and 420 keeps 420", {true, 320, 420}, 100, true, {true, 420, {}}},
        {"released at 500", {true, 500, 420}, -80, true, {true, 500, {}}},
        {"released past 900", {true, 900, 420}, -700, true, {true, 900, {}}},
        {"released below 280 changes nothing more", {true, 420, 420}, 200, true, {true, 420, {}}},
    };
    for (const Case &c : cases) {
        const State got
            = c.ended ? Resize::dragEnded(c.start, c.translation) : Resize::dragChanged(c.start, c.translation);
        EXPECT_EQ(got, c.expected) << c.what;
    }
    // NaN compares false with everything and infinity is above zero, so a bare "greater than zero"
    // or "not below zero" check would let one of them through as a width.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        std::optional<double> stored;
        double width;
    } stored[] = {{std::nullopt, 420}, {nan, 420}, {inf, 420}, {0, 420}, {-5, 420}, {560, 560}};
    for (const auto &s : stored)
        EXPECT_EQ(Resize::initialWidth(s.stored), s.width) << s.stored.value_or(-1);
}

TEST(NotationPreviewStateSync, WritesThePreviewStateBackAndReopensADetachedPreview)
{
    TesselDocument document;
    // Set before the sync exists, because windowShown() carries these values over to the preview.
    document.viewState().showNotationPreview = true;
    document.viewState().notationPreviewDetached = true;
    document.viewState().notationPreviewAutoUpdate = false;
    NotationPreview preview;
    NotationPreviewStateSync sync(document, preview);
    sync.windowShown();
    EXPECT_FALSE(preview.autoUpdateEnabled());
    EXPECT_FALSE(preview.isDetached()) << "the detached window opens on the next turn";
    // Runs the queued turn in which the preview detaches. Auto update needs no such turn and is
    // already applied above.
    QCoreApplication::processEvents();
    EXPECT_TRUE(preview.isDetached());

    // From here the direction is reversed: changes made on the preview land in the view state,
    // while shown and width are reported through the sync itself.
    preview.setAutoUpdateEnabled(true);
    EXPECT_TRUE(document.viewState().notationPreviewAutoUpdate);
    preview.setDetached(false);
    EXPECT_FALSE(document.viewState().notationPreviewDetached);
    sync.shownChanged(false);
    sync.widthChanged(512);
    EXPECT_FALSE(document.viewState().showNotationPreview);
    EXPECT_EQ(document.viewState().notationPreviewWidth, 512);
}

TEST(WindowMinimumWidth, KeptColumnsOnlyGiveWayInAStillWindow)
{
    // One object for all the calls, since it remembers the width it reserved. The second call
    // alone would add up to 470 + 261 + 251 = 982, yet 1022 stays. Then 470 + 241 + 251 = 962, 470
    // + 241 + 428 = 1139, and 470.2 + 241 = 711.2, rounded up to 712.
    WindowMinimumWidth rule;
    // Timeline 470 + pool 301 + inspector 251.
    EXPECT_EQ(rule.apply({301, 251, 1200}, 1200, 0, 470, std::nullopt), 1022);
    // The window narrows and the pool shrinks with it: the earlier width stays reserved.
    EXPECT_EQ(rule.apply({261, 251, 1100}, 1100, 0, 470, std::nullopt), 1022);
    // The same width again, the divider dragged: now the narrower pool counts.
    EXPECT_EQ(rule.apply({241, 251, 1100}, 1100, 0, 470, std::nullopt), 962);
    // A hidden inspector counts 0; the notation pane and its handle count in full.
    EXPECT_EQ(rule.apply({241, 0, 1100}, 1100, 428, 470, std::nullopt), 1139);
    // A fractional measured timeline minimum rounds up.
    EXPECT_EQ(rule.apply({241, 0, 1100}, 1100, 0, 470.2, 800.0), 712);
}

TEST(ImporterFileFilters, EachPanelOffersWhatItsImporterReads)
{
    using Importer = ImporterFileFilters::Importer;
    // Joins all filters of one importer into a single string, so contains() finds a pattern in
    // whichever filter holds it, and an equality check also proves that there is no further
    // filter.
    const auto patterns = [](Importer importer) { return ImporterFileFilters::filters(importer).join(u' '); };
    for (const char *audio : {"*.wav", "*.aiff", "*.flac", "*.mp3", "*.ogg"})
        EXPECT_TRUE(patterns(Importer::audio).contains(QLatin1StringView(audio))) << audio;
    EXPECT_FALSE(patterns(Importer::audio).contains(u"*.mov"));
    for (const char *video : {"*.mov", "*.mp4"})
        EXPECT_TRUE(patterns(Importer::video).contains(QLatin1StringView(video))) << video;
    EXPECT_EQ(patterns(Importer::midi), QStringLiteral("MIDI files (*.mid *.midi)"));
    EXPECT_TRUE(patterns(Importer::musicXML).contains(u"*.musicxml"));
    EXPECT_EQ(patterns(Importer::sequence), QStringLiteral("Sequence files (*.xml *.tessel)"));
    EXPECT_EQ(patterns(Importer::fft), QStringLiteral("FFT files (*.tesselfft)"));
    EXPECT_TRUE(patterns(Importer::text).contains(u"*.txt"));
    // Asks the list itself, because an empty list and a list holding one empty string join to the
    // same text.
    EXPECT_TRUE(ImporterFileFilters::filters(Importer::data).isEmpty()) << "every file";
}
