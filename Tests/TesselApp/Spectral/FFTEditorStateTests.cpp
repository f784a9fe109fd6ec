/*
 * Covers the editor state apart from the details of its history: defaults and tool tables, the
 * values that follow when selection, gain or frequency scale change, and named selections kept
 * with the session's object. Saving encodes the list as base64 text of JSON under
 * savedSelectionsKey and flushes; a new state on the same session decodes it again and fits it to
 * the grid. Text that cannot be decoded gives an empty list and stays in place until the next
 * save.
 */
#include "Support/SpectralFixtures.h"

#include "TesselApp/Spectral/FFTEditorState.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace SpectralTest;

TEST(FFTEditorState, DefaultsToolsAndAxis)
{
    FFTEditorState state(flatSession());
    EXPECT_EQ(state.tool(), FFTEditorState::Tool::Rectangle);
    EXPECT_EQ(state.selection(), FFTEditorSelection::none());
    EXPECT_EQ(state.brushSize(), 6);
    EXPECT_EQ(state.wandMaxWidthFrames(), 400);
    EXPECT_EQ(state.floorDB(), -78);
    EXPECT_EQ(state.gateDB(), -60);
    EXPECT_TRUE(state.logFrequency());
    EXPECT_TRUE(state.loopSelection());
    EXPECT_EQ(state.previewGain(), 1.0f);
    EXPECT_FALSE(state.canUndo());
    EXPECT_FALSE(state.undoDescription());
    EXPECT_FALSE(state.playhead().time());
    EXPECT_EQ(state.axis().lowHz, 20.0);
    // One bin is 48000 / 64 = 750 Hz wide and there are 33 of them, so the axis ends at 24750 Hz,
    // above the 24000 Hz of half the sample rate.
    EXPECT_DOUBLE_EQ(state.axis().highHz, 48000.0 * 33 / 64);
    EXPECT_EQ(state.visibleBins(), state.axis().visibleBins());

    struct Row
    {
        FFTEditorState::Tool tool;
        const char *id;
        char key;
        const char *helpEnd;
    };
    // The rows stand in the order of allTools, which the loop compares by position; a tool added
    // or moved there has to be matched here.
    const Row rows[] = {{FFTEditorState::Tool::Rectangle, "Rectangle", 'r', "frequency (R)"},
        {FFTEditorState::Tool::Time, "Time", 't', "every frequency (T)"},
        {FFTEditorState::Tool::Band, "Band", 'f', "the whole piece (F)"},
        {FFTEditorState::Tool::Brush, "Brush", 'b', "soft at its rim (B)"},
        {FFTEditorState::Tool::Wand, "Wand", 'm', "drag sideways to widen (M)"},
        {FFTEditorState::Tool::Partial, "Partial", 'p', "over that stretch of time (P)"},
        {FFTEditorState::Tool::Transient, "Transient", 'n', "every frequency (N)"},
        {FFTEditorState::Tool::Bridge, "Bridge", 'd', "drawn through it (D)"},
        {FFTEditorState::Tool::Lasso, "Lasso", 'l', "or drag freehand (L)"}};
    ASSERT_EQ(FFTEditorState::allTools().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row &row = rows[i];
        EXPECT_EQ(FFTEditorState::allTools()[i], row.tool);
        EXPECT_EQ(FFTEditorState::toolID(row.tool), QLatin1StringView(row.id));
        EXPECT_EQ(FFTEditorState::toolFromID(QLatin1StringView(row.id)), row.tool);
        EXPECT_EQ(FFTEditorState::toolKey(row.tool), QChar::fromLatin1(row.key));
        EXPECT_TRUE(FFTEditorState::toolHelp(row.tool).endsWith(QString::fromUtf8(row.helpEnd))) << row.id;
    }
    EXPECT_EQ(FFTEditorState::toolHelp(FFTEditorState::Tool::Rectangle),
        QStringLiteral("Rectangle: drag a block of time and frequency (R)"));
    EXPECT_FALSE(FFTEditorState::toolFromID(QStringLiteral("rectangle")));
}

TEST(FFTEditorState, ObserversOfSelectionGainScaleAndLasso)
{
    FFTEditorState state(flatSession());
    const auto a = box(0, 3, 0, 3);
    const auto b = box(5, 6, 1, 2);
    state.setSelection(a);
    // lastSelection takes the selection being replaced, but an empty one is not remembered: going
    // from a to none stores a, and going on to b leaves it there.
    EXPECT_EQ(state.lastSelection(), FFTEditorSelection::none());
    state.setSelection(b);
    EXPECT_EQ(state.lastSelection(), a);
    state.setSelection(a);
    EXPECT_EQ(state.lastSelection(), b);
    state.setSelection(FFTEditorSelection::none());
    EXPECT_EQ(state.lastSelection(), a);
    state.setSelection(b); // from an empty selection: remembered as before
    EXPECT_EQ(state.lastSelection(), a);

    state.setPreviewGain(6);
    EXPECT_EQ(state.previewGain(), 6.0f);
    // The gain is stored as given and held to 0–4 only in the applied value, so 6 reads back as 6
    // but applies as 4, and −1 applies as 0.
    EXPECT_EQ(state.appliedPreviewGain(), 4.0f);
    state.setPreviewGain(-1);
    EXPECT_EQ(state.appliedPreviewGain(), 0.0f);

    const double low = state.axis().lowHz;
    const double high = state.axis().highHz;
    state.zoomFrequency(0.5, std::nullopt);
    const double zLow = state.axis().lowHz;
    const double zHigh = state.axis().highHz;
    // Both ends must have moved, or the checks below could not tell a kept zoom from a return to
    // the full range.
    ASSERT_NE(zLow, low);
    ASSERT_NE(zHigh, high);
    state.setLogFrequency(false);
    EXPECT_FALSE(state.axis().logarithmic);
    EXPECT_NEAR(state.axis().lowHz, zLow, 1e-9);
    EXPECT_NEAR(state.axis().highHz, zHigh, 1e-9);
    EXPECT_EQ(state.visibleBins(), state.axis().visibleBins());

    int closes = 0;
    QObject::connect(&state, &FFTEditorState::lassoCloseRequestsChanged, [&] { ++closes; });
    state.requestLassoClose();
    // Without vertices the request is dropped; with three it counts. closes ends at 1, so the
    // dropped request sent no signal either.
    EXPECT_EQ(state.lassoCloseRequests(), 0);
    state.setLassoVertices({{1, 1}, {4, 1}, {4, 4}});
    state.requestLassoClose();
    EXPECT_EQ(state.lassoCloseRequests(), 1);
    EXPECT_EQ(closes, 1);
}

TEST(FFTEditorState, SavedSelectionsRoundTripThroughTheObject)
{
    auto session = flatSession();
    QStringList flushed;
    session->didFlush = [&](const QString &id) { flushed << id; };
    {
        FFTEditorState state(session);
        state.setSelection(box(1, 2, 3, 4));
        // A blank name becomes "Selection" with the number of entries plus one: 1 for the empty
        // list here, 4 for the later save that follows three entries.
        state.saveSelection(QStringLiteral(" \t "));
        state.saveSelection(QStringLiteral("Low"));
        state.setSelection(box(7, 8, 3, 4));
        state.saveSelection(QStringLiteral("High"));
        EXPECT_EQ(state.notice(), QStringLiteral("Saved “High”."));
        state.saveSelection(QStringLiteral("\t "));
        ASSERT_EQ(state.savedSelections().size(), 4u);
        EXPECT_EQ(state.savedSelections()[0].name, QStringLiteral("Selection 1"));
        EXPECT_EQ(state.savedSelections()[3].name, QStringLiteral("Selection 4"));
        // The same name again replaces that entry and moves it to the end.
        state.saveSelection(QStringLiteral(" Low "));
        ASSERT_EQ(state.savedSelections().size(), 4u);
        // Trimmed, the name matches the second entry, so the order is now Selection 1, High,
        // Selection 4, Low, and Low holds the current selection.
        EXPECT_EQ(state.savedSelections()[3].name, QStringLiteral("Low"));
        EXPECT_EQ(state.savedSelections()[3].selection, box(7, 8, 3, 4));
        EXPECT_FALSE(state.canUndo()); // saving records nothing
    }
    // Five saves give five flushes; replacing an entry counts like adding one.
    EXPECT_EQ(flushed.size(), 5);
    EXPECT_EQ(flushed.front(), session->object()->uuid());
    const TCValue stored = session->object()->valueForKey(FFTEditorState::savedSelectionsKey);
    ASSERT_TRUE(stored.isText());
    EXPECT_FALSE(stored.text().contains(u'\n'));
    const auto json = QByteArray::fromBase64(stored.text().toLatin1());
    QString error;
    ASSERT_TRUE(FFTSavedSelection::listFromJSON(json, &error)) << error.toStdString();

    FFTEditorState reopened(session);
    ASSERT_EQ(reopened.savedSelections().size(), 4u);
    // A different selection is set first so that loading entry 3 is a real change and makes the
    // one history step.
    reopened.setSelection(box(0, 0, 0, 0));
    reopened.loadSavedSelection(3);
    EXPECT_EQ(reopened.selection(), box(7, 8, 3, 4));
    EXPECT_EQ(reopened.undoDescription(), QStringLiteral("Load “Low”"));
    reopened.loadSavedSelection(3); // equal to the current selection: nothing recorded
    // Index 9 is past the four entries and is ignored.
    reopened.loadSavedSelection(9);
    EXPECT_EQ(reopened.undoHistory().size(), 1u);

    // Removing the last entry removes the value.
    reopened.setSavedSelections({});
    reopened.persistSavedSelections();
    EXPECT_TRUE(session->object()->valueForKey(FFTEditorState::savedSelectionsKey).isNull());
}

TEST(FFTEditorState, BadStoredSelectionsGiveAnEmptyListAndAreOverwritten)
{
    const QString bad[] = {QStringLiteral("not base64 !"), QString::fromLatin1(QByteArray("{\"a\":1}").toBase64()),
        QString::fromLatin1(QByteArray("[{\"name\":3}]").toBase64())};
    for (const QString &value : bad) {
        auto session = flatSession();
        session->object()->setValueForKey(TCValue(value), TCKey(FFTEditorState::savedSelectionsKey));
        FFTEditorState state(session);
        EXPECT_TRUE(state.savedSelections().empty()) << value.toStdString();
        EXPECT_FALSE(state.notice());
        // Opening only reads: the text that failed to decode is still stored.
        EXPECT_EQ(session->object()->valueForKey(FFTEditorState::savedSelectionsKey).text(), value);
        state.setSelection(box(1, 1, 1, 1));
        state.saveSelection(QStringLiteral("A"));
        EXPECT_NE(session->object()->valueForKey(FFTEditorState::savedSelectionsKey).text(), value);
    }
    auto session = flatSession();
    // A stored number is not text and also counts as no list.
    session->object()->setValueForKey(TCValue(12), TCKey(FFTEditorState::savedSelectionsKey));
    EXPECT_TRUE(FFTEditorState(session).savedSelections().empty());
}

TEST(FFTEditorState, StoredSelectionsAreCutToTheGrid)
{
    // 100 frames × 33 bins.
    FFTSoftMask mask;
    mask.columns[-1] = {0, {1}};
    // The first weight belongs to bin −2, so two weights fall off and 0.9 lands on bin 0. Of the
    // rest, 2 is cut to 1 and −1 is raised to 0.
    mask.columns[4] = {-2, {0.7f, 0.8f, 0.9f, 0.25f, 2.0f, -1.0f}};
    mask.columns[5] = {40, {1}};
    mask.columns[120] = {0, {1}};
    // Only frame 2 keeps cells: 30–50 ends at bin 32, and the range in frame 3 starts above the
    // grid.
    FFTColumnMap spans{{-3, {{0, 4}}}, {2, {{-5, -1}, {30, 50}}}, {3, {{40, 45}}}, {500, {{0, 1}}}};
    const std::vector<FFTSavedSelection> list{{QStringLiteral("rect"), box(90, 140, -4, 10)},
        {QStringLiteral("outside"), box(200, 300, 0, 3)}, {QStringLiteral("spans"), FFTEditorSelection::spans(spans)},
        {QStringLiteral("soft"), FFTEditorSelection::soft(mask)}};
    auto session = flatSession();
    session->object()->setValueForKey(
        TCValue(FFTEditorState::encodeSavedSelections(list)), TCKey(FFTEditorState::savedSelectionsKey));
    FFTEditorState state(session);
    ASSERT_EQ(state.savedSelections().size(), 4u);
    EXPECT_EQ(state.savedSelections()[0].selection, box(90, 99, 0, 10));
    // An entry wholly off the grid stays in the list with an empty selection, so the positions
    // used by loadSavedSelection do not shift.
    EXPECT_EQ(state.savedSelections()[1].selection, FFTEditorSelection::none());
    EXPECT_EQ(state.savedSelections()[2].selection, FFTEditorSelection::spans({{2, {{30, 32}}}}));
    const FFTSoftMask *fitted = state.savedSelections()[3].selection.softValue();
    ASSERT_TRUE(fitted);
    // Columns −1 and 120 are off the 100 frames and column 5 starts above bin 32, so only column 4
    // is left.
    ASSERT_EQ(fitted->columns.size(), 1u);
    const auto &column = fitted->columns.at(4);
    EXPECT_EQ(column.binFrom, 0);
    EXPECT_EQ(column.weights, (std::vector<float>{0.9f, 0.25f, 1.0f, 0.0f}));

    // JSON has no NaN, but a mask built in memory may: it counts as 0.
    FFTSoftMask nan;
    nan.columns[0] = {0, {NAN, 0.5f}};
    // Comparisons with < and > are false for NaN, so limits alone cannot be relied on to replace
    // it.
    const auto cleaned = FFTEditorState::fittedToGrid(FFTEditorSelection::soft(nan), 10, 10);
    EXPECT_EQ(cleaned.softValue()->columns.at(0).weights, (std::vector<float>{0.0f, 0.5f}));
}

TEST(FFTEditorState, AdoptKeepsSelectionHistoryAndSettings)
{
    FFTEditorState state(flatSession());
    state.setSelection(box(0, 1, 0, 1));
    state.selectAll();
    state.setFactor(3);
    state.setIsPlaying(true);
    auto next = flatSession();
    // Adopting swaps the session under the same editor: history, factor and selection stay, but
    // playing stops.
    state.adopt(next);
    EXPECT_EQ(state.session(), next);
    EXPECT_EQ(state.undoDescription(), QStringLiteral("Select All"));
    EXPECT_EQ(state.factor(), 3);
    EXPECT_EQ(state.selection().kind(), FFTEditorSelection::Kind::Rectangle);
    EXPECT_FALSE(state.isPlaying());
}
