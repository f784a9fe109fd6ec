/*
 * Builds magnitude planes with harmonic peaks at known bins and checks what findPartials makes of
 * a selection in them. seriesPlane writes the peaks, openSession wraps the plane, and an
 * FFTEditorState on that session is given a selection before the search runs, because the search
 * starts from what is selected. Results are then read back from the state: the notice text, the
 * undo description and, through rangesIn, the number of bin ranges in a frame.
 */
#include "Support/SpectralFixtures.h"

#include "TesselApp/Spectral/FFTEditorState.h"

#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

using namespace SpectralTest;

namespace {

/// fftSize 2048 at 45056 Hz: 22 Hz per bin, so 220 Hz lies on bin 10.
constexpr std::int64_t bins = 1025;
constexpr double rate = 45056;

// Rows are stored frame after frame, so cell (f, b) sits at f * bins + b. Peaks fall by 0.7 in
// list order (1, 0.7, 0.49, …) with shoulders at 0.3 of their peak. The shoulders are written
// without a bounds check, so a peak bin must lie in 1…1023, and peaks closer than three bins
// overwrite each other's cells.
std::vector<float> seriesPlane(std::int64_t frames, const std::vector<int> &peakBins)
{
    std::vector<float> plane(static_cast<std::size_t>(frames * bins), 1e-5f);
    for (std::int64_t f = 0; f < frames; ++f) {
        float level = 1.0f;
        for (int bin : peakBins) {
            float *row = plane.data() + f * bins;
            row[bin] = level;
            row[bin - 1] = row[bin + 1] = level * 0.3f;
            level *= 0.7f;
        }
    }
    return plane;
}

// Gives 0 both when the selection is not held as spans and when the frame has no entry, so a
// result of the wrong kind fails as a wrong count instead of dereferencing null.
std::int64_t rangesIn(const FFTEditorSelection &selection, std::int64_t frame)
{
    const auto *spans = selection.spansValue();
    return spans && spans->count(frame) ? static_cast<std::int64_t>(spans->at(frame).size()) : 0;
}

} // namespace

TEST(FFTFindPartials, SeriesOfTheSelectedPartialAndItsTexts)
{
    // Low fundamentals draw the subharmonic search to a divisor; 880 Hz keeps the series clear of it.
    auto session = openSession(8, 2048, seriesPlane(8, {40, 80, 120, 160, 200}), rate);
    struct Row
    {
        FFTEditorState::PartialRange range;
        std::int64_t selectedBin;
        const char *history;
        const char *pattern;
        std::int64_t ranges;
    };
    // Partial n lies on bin 40 n. Bin 120 is therefore partial 3: upwards that leaves 3, 4 and 5,
    // downwards 1, 2 and 3, three ranges either way. Bin 40 is the fundamental itself, and there
    // the notice drops the clause about what was selected.
    const Row rows[] = {
        {FFTEditorState::PartialRange::AllPartials, 80, "Find All Partials",
            "^5 partials of 880 Hz, followed frame by frame — what you selected is its partial 2\\.$", 5},
        {FFTEditorState::PartialRange::AllPartials, 40, "Find All Partials",
            "^5 partials of 880 Hz, followed frame by frame\\.$", 5},
        {FFTEditorState::PartialRange::AbovePartial, 120, "Find Partials Above",
            "^3 partials of 880 Hz, from partial 3, followed frame by frame — what you selected is its partial 3\\.$",
            3},
        {FFTEditorState::PartialRange::BelowPartial, 120, "Find Partials Below",
            "^3 partials of 880 Hz, up to partial 3, followed frame by frame — what you selected is its partial 3\\.$",
            3},
    };
    for (const Row &row : rows) {
        FFTEditorState state(session);
        // Only frames 2 and 5 are selected, yet the count below is taken in frame 3, so it passes
        // only if the series is followed through frames outside the selection.
        state.setSelection(FFTEditorSelection::spans(
            {{2, {{row.selectedBin, row.selectedBin}}}, {5, {{row.selectedBin, row.selectedBin}}}}));
        state.findPartials(row.range);
        // Must be an ASSERT, because the next statement dereferences the notice.
        ASSERT_TRUE(state.notice()) << row.history;
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8(row.pattern)).match(*state.notice()).hasMatch())
            << state.notice()->toStdString();
        EXPECT_EQ(state.undoDescription(), QString::fromUtf8(row.history));
        EXPECT_EQ(rangesIn(state.selection(), 3), row.ranges) << row.history;
    }

    // Nothing selected: nothing happens.
    FFTEditorState idle(session);
    // This state shares the session with the four rows above, so the undo check also requires that
    // none of their steps can be undone from here.
    idle.findPartials(FFTEditorState::PartialRange::AllPartials);
    EXPECT_FALSE(idle.notice());
    EXPECT_FALSE(idle.canUndo());
}

TEST(FFTFindPartials, EachPartAsAFundamental)
{
    // Two series: 110 Hz (bins 5, 10, …) in frames 0…3 and 330 Hz (bins 15, 30, …) in frames 6…9.
    std::vector<float> plane(static_cast<std::size_t>(10 * bins), 1e-5f);
    const auto low = seriesPlane(1, {5, 10, 15, 20});
    const auto high = seriesPlane(1, {15, 30, 45});
    // Frames 4 and 5 hold only the floor and keep the two series apart. The conditional yields a
    // temporary vector, which lives until the end of the full expression and so outlasts the copy.
    for (int f = 0; f < 10; ++f)
        std::copy_n((f < 4           ? low
                            : f >= 6 ? high
                                     : std::vector<float>(bins, 1e-5f))
                        .begin(),
            bins, plane.begin() + f * bins);
    auto session = openSession(10, 2048, plane, rate);
    FFTEditorState state(session);
    // The later part first: the fundamentals are still listed rising.
    state.setSelection(FFTEditorSelection::spans({{6, {{15, 15}}}, {7, {{15, 15}}}, {0, {{5, 5}}}, {1, {{5, 5}}}}));
    // Four spans make only two parts, since frames 6 and 7 join at bin 15 and frames 0 and 1 at
    // bin 5. Frame 0 then shows the four partials of 110 Hz and frame 7 the three of 330 Hz.
    state.findPartials(FFTEditorState::PartialRange::AsFundamental);
    EXPECT_EQ(state.notice(), QStringLiteral("2 series, each from its own selection as fundamental: 110, 330 Hz."));
    EXPECT_EQ(state.undoDescription(), QStringLiteral("Find Partials Above Fundamental"));
    EXPECT_EQ(rangesIn(state.selection(), 0), 4);
    EXPECT_EQ(rangesIn(state.selection(), 7), 3);

    // One of three parts yields a series: the single-fundamental form.
    FFTEditorState one(session);
    // Only bin 5 in frame 0 sits on a peak. Frame 4 is bare floor, and the peaks of frame 8 end at
    // bin 45, far below bin 200.
    one.setSelection(FFTEditorSelection::spans({{0, {{5, 5}}}, {4, {{100, 100}}}, {8, {{200, 200}}}}));
    one.findPartials(FFTEditorState::PartialRange::AsFundamental);
    EXPECT_EQ(one.notice(), QStringLiteral("4 partials of 110 Hz, taken as the fundamental, followed frame by frame."));

    // A plane of zeros has no peak to find. The notice then counts the selected parts, three here,
    // and no undo step appears.
    FFTEditorState none(openSession(10, 2048, std::vector<float>(10 * bins, 0.0f), rate));
    none.setSelection(FFTEditorSelection::spans({{0, {{5, 5}}}, {4, {{100, 100}}}, {8, {{200, 200}}}}));
    none.findPartials(FFTEditorState::PartialRange::AsFundamental);
    EXPECT_EQ(none.notice(), QStringLiteral("Nothing found at any of the 3 selected fundamentals or their partials."));
    EXPECT_FALSE(none.canUndo());
    // With a single part the failure text names its frequency instead of a count: bin 10 × 22 Hz =
    // 220 Hz.
    none.setSelection(FFTEditorSelection::spans({{0, {{10, 10}}}}));
    none.findPartials(FFTEditorState::PartialRange::AsFundamental);
    EXPECT_EQ(none.notice(), QStringLiteral("Nothing found at 220 Hz or its partials."));
}
