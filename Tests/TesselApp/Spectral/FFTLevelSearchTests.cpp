/*
 * Checks the searches that select cells by level in decibels relative to the plane's peak: wand
 * floods from a clicked cell, similar looks through the whole plane, and grown spreads from a
 * selection. Small planes with hand-picked levels fix the rules for tolerance, frame window and
 * silence, and large flat ones reach the cell limit. The remaining tests demand exact agreement
 * with a plain level comparison, either cell by cell or through referenceWand. Past the limit the
 * cells found depend on the search order, so the reference has to visit neighbours in the same
 * order as the session.
 */
#include "Support/SpectralFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <tuple>

using namespace SpectralTest;
using Selection = FFTEditorSelection;

namespace {

/// 10 frames × 9 bins (fftSize 16) of silence with a peak of 1 at (0, 0).
std::vector<float> quietPlane()
{
    std::vector<float> plane(10 * 9, 0.0f);
    plane[0] = 1.0f;
    return plane;
}

void set(std::vector<float> &plane, std::int64_t frame, std::int64_t bin, float value)
{
    plane[static_cast<std::size_t>(frame * 9 + bin)] = value;
}

} // namespace

TEST(FFTLevelSearches, WandStaysInItsWindowAndItsTolerance)
{
    std::vector<float> plane = quietPlane();
    // A block at frames 3…6, bins 2…4 at 0.1 (−20 dB), one cell at 0.09 (−20.9 dB).
    for (int f = 3; f <= 6; ++f)
        for (int b = 2; b <= 4; ++b)
            set(plane, f, b, 0.1f);
    set(plane, 5, 4, 0.09f);
    auto session = openSession(10, 16, plane);

    EXPECT_TRUE(session->wand(8, 8, 6, 10).spans.empty()); // silent cell
    // The third argument is the tolerance in dB, the fourth the number of frames allowed to each
    // side. With both at 0 the flood stays in frame 4 and takes only cells of exactly the clicked
    // level.
    auto narrow = session->wand(4, 3, 0, 0);
    EXPECT_EQ(narrow.spans, (FFTColumnMap{{4, {{2, 4}}}}));
    // The cell at 0.09 is 0.92 dB below the clicked one, outside the tolerance of 0.5, so frame 5
    // ends at bin 3.
    auto wide = session->wand(4, 3, 0.5, 10);
    EXPECT_EQ(wide.spans, (FFTColumnMap{{3, {{2, 4}}}, {4, {{2, 4}}}, {5, {{2, 3}}}, {6, {{2, 4}}}}));
    EXPECT_FALSE(wide.stopped);
    // At a tolerance of 1 dB the block alone would reach frame 6; the window of one frame to each
    // side stops it at 5.
    auto window = session->wand(4, 3, 1, 1);
    EXPECT_EQ(window.spans.begin()->first, 3);
    EXPECT_EQ(window.spans.rbegin()->first, 5);
}

TEST(FFTLevelSearches, SimilarAndGrow)
{
    std::vector<float> plane = quietPlane();
    set(plane, 2, 3, 0.1f);
    set(plane, 7, 6, 0.1f); // not connected to (2, 3)
    set(plane, 2, 4, 0.11f); // +0.83 dB
    auto session = openSession(10, 16, plane);
    const Selection seed = Selection::rectangle({2, 2}, {3, 3});
    EXPECT_NEAR(*session->meanLevel(seed), -20, 1e-6);
    // A tolerance of 0.1 dB leaves out the cell at +0.83 dB, and 1 dB takes it in. The match at
    // (7, 6) is found without any connection, which grown, two lines further on, must not do.
    EXPECT_EQ(session->similar(seed, 0.1).spans, (FFTColumnMap{{2, {{3, 3}}}, {7, {{6, 6}}}}));
    EXPECT_EQ(session->similar(seed, 1).spans, (FFTColumnMap{{2, {{3, 4}}}, {7, {{6, 6}}}}));
    EXPECT_EQ(session->grown(seed, 1).spans, (FFTColumnMap{{2, {{3, 4}}}}));
    EXPECT_EQ(session->grown(seed, 0).spans, (FFTColumnMap{{2, {{3, 3}}}}));
    // Seeds of magnitude 0 drop out; a hard view with nothing in it finds nothing.
    EXPECT_TRUE(session->grown(Selection::rectangle({9, 9}, {8, 8}), 3).spans.empty());
    // A weight of 0.4 is too low to count as selected, so there is no mean level to compare with.
    FFTSoftMask faint;
    faint.columns[2] = {3, {0.4f}};
    EXPECT_FALSE(session->meanLevel(Selection::soft(faint)));
    EXPECT_TRUE(session->similar(Selection::soft(faint), 3).spans.empty());
}

TEST(FFTLevelSearches, StopAtTheCellLimit)
{
    // 1200 frames × 2049 bins of one level: 2.46 million cells.
    const std::int64_t frames = 1200, fft = 4096;
    auto session = openSession(frames, fft, std::vector<float>(static_cast<std::size_t>(frames * 2049), 0.5f));
    const auto similar = session->similar(Selection::rectangle({0, 0}, {0, 0}), 1);
    EXPECT_TRUE(similar.stopped);
    // Whole frames from the first on: the limit is passed after frame 976 (977 × 2049 > 2,000,000).
    EXPECT_EQ(similar.spans.size(), 977u);
    EXPECT_EQ(similar.spans.rbegin()->second, (FFTSpanList{{0, 2048}}));
    // A window of 1000 frames around frame 600 covers the whole plane, so only the cell limit can
    // end this flood.
    const auto wand = session->wand(600, 1000, 1, 1000);
    EXPECT_TRUE(wand.stopped);
    std::int64_t cells = 0;
    for (const auto &[frame, list] : wand.spans)
        for (const FFTClosedRange &r : list)
            cells += r.hi - r.lo + 1;
    // The limit is checked after a cell's neighbours have been added. The count was at most the
    // limit before that and grows by eight at the most, hence the bound of limit + 9.
    EXPECT_GT(cells, FFTEditSession::levelCellLimit);
    EXPECT_LT(cells, FFTEditSession::levelCellLimit + 9);
}

// The window turns a range of levels into a range of magnitudes, so that a search can compare
// floats without taking logarithms. It has to agree with the level test on every float tried here,
// including those right at its ends.
TEST(FFTLevelSearches, MagnitudeWindowSelectsExactlyWhatTheLevelTestSelects)
{
    std::mt19937 random(64);
    std::uniform_real_distribution<double> exponent(-12, 1);
    std::uniform_real_distribution<double> levels(-100, 0);
    for (int round = 0; round < 20; ++round) {
        const float peak = static_cast<float>(std::pow(10.0, exponent(random)));
        // Tolerance is 0 in each fifth round, starting with the first, and otherwise between 0 and
        // 10 dB.
        const double mean = levels(random), tolerance = round % 5 == 0 ? 0 : levels(random) / -10;
        const auto window = FFTEditSession::magnitudeWindow(mean - tolerance, mean + tolerance, peak);
        const auto qualifies = [&](float m) {
            const double level = FFTEditSession::levelOf(m, peak);
            return std::isfinite(level) && std::fabs(level - mean) <= tolerance;
        };
        // No window means that no magnitude qualifies, which has to agree with the level test too.
        const auto inWindow = [&](float m) { return window && m >= window->first && m <= window->second; };
        // The boundary cells themselves and their float neighbours.
        if (window) {
            for (const float edge : {window->first, window->second}) {
                for (const float m : {std::nextafter(edge, 0.0f), edge, std::nextafter(edge, INFINITY)})
                    EXPECT_EQ(inWindow(m), qualifies(m)) << m;
            }
        }
        const float centre = static_cast<float>(peak * std::pow(10.0, mean / 20));
        // Half to twice the centre spans about 6 dB to each side, which keeps the samples close to
        // where the two tests could differ.
        std::uniform_real_distribution<float> near(centre * 0.5f, centre * 2.0f);
        const int samples = round == 0 ? 1000000 : 50000;
        int disagreements = 0;
        for (int i = 0; i < samples; ++i) {
            const float m = near(random);
            // Disagreements are counted so that a bad round reports one failure, not thousands.
            disagreements += inWindow(m) != qualifies(m);
        }
        EXPECT_EQ(disagreements, 0) << "peak " << peak << " mean " << mean << " tolerance " << tolerance;
    }
    // Limits in the wrong order and a peak of 0 both give no window.
    EXPECT_FALSE(FFTEditSession::magnitudeWindow(-10, -20, 1.0f));
    EXPECT_FALSE(FFTEditSession::magnitudeWindow(-10, 0, 0.0f));
}

TEST(FFTLevelSearches, SimilarSelectsExactlyTheCellsOfTheLevelTest)
{
    // 40 frames × 37 bins (not a multiple of the eight-flag words) of levels spread over 60 dB.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> level(-60, 0);
    std::vector<float> plane(40 * 37);
    for (float &m : plane)
        m = static_cast<float>(std::pow(10.0, level(random) / 20));
    // Pins the peak at exactly 1, which the expected levels below rely on. The zero at bin 5 has
    // no finite level and must stay out even at a tolerance of 100 dB, where all other cells
    // match.
    plane[0] = 1.0f;
    plane[5] = 0.0f;
    auto session = openSession(40, 72, plane);
    const Selection seed = Selection::rectangle({3, 4}, {10, 12});
    // The mean comes from the session itself, so a difference below points to the choice of cells
    // and not to the averaging.
    const double mean = *session->meanLevel(seed);
    for (const double tolerance : {0.0, 3.0, 20.0, 100.0}) {
        FFTColumnMap expected;
        for (int f = 0; f < 40; ++f) {
            for (int b = 0; b < 37; ++b) {
                const double l = FFTEditSession::levelOf(plane[static_cast<std::size_t>(f * 37 + b)], 1.0f);
                if (std::isfinite(l) && std::fabs(l - mean) <= tolerance) {
                    // The entry is created only once a cell matches, so frames without a match are
                    // absent from the expected map.
                    FFTSpanList &list = expected[f];
                    if (!list.empty() && list.back().hi == b - 1)
                        list.back().hi = b;
                    else
                        list.push_back({b, b});
                }
            }
        }
        EXPECT_EQ(session->similar(seed, tolerance).spans, expected) << tolerance;
    }
}

namespace {

/// The flood as a plain breadth-first search over levels, a cell at a time: eight neighbours in
/// frame-then-bin order, the limit checked after each cell taken from the queue.
FFTEditSession::LevelSelection referenceWand(const std::vector<float> &plane, std::int64_t frames, std::int64_t bins,
    std::int64_t frame, std::int64_t bin, double tolerance, std::int64_t width)
{
    float peak = 0;
    for (const float m : plane)
        peak = std::max(peak, m);
    const auto level = [&](std::int64_t f, std::int64_t b) {
        return FFTEditSession::levelOf(plane[static_cast<std::size_t>(f * bins + b)], peak);
    };
    FFTEditSession::LevelSelection result;
    const double clicked = level(frame, bin);
    if (!std::isfinite(clicked))
        return result;
    const std::int64_t lo = std::max<std::int64_t>(frame - width, 0), hi = std::min(frame + width, frames - 1);
    // Two flags are needed: visited also covers cells that were tested and rejected, selected only
    // those that belong to the result.
    std::vector<bool> visited(plane.size()), selected(plane.size());
    std::vector<std::pair<std::int64_t, std::int64_t>> queue{{frame, bin}};
    visited[static_cast<std::size_t>(frame * bins + bin)] = selected[static_cast<std::size_t>(frame * bins + bin)]
        = true;
    std::int64_t count = 1;
    for (std::size_t read = 0; read < queue.size(); ++read) {
        // The pair is copied, because emplace_back below may move the queue's storage.
        const auto [f0, b0] = queue[read];
        for (std::int64_t f = f0 - 1; f <= f0 + 1; ++f) {
            for (std::int64_t b = b0 - 1; b <= b0 + 1; ++b) {
                const auto index = static_cast<std::size_t>(f * bins + b);
                // For a cell off the plane the index is meaningless, so visited is consulted last,
                // after the range checks have short-circuited.
                if (f < lo || f > hi || b < 0 || b >= bins || visited[index])
                    continue;
                visited[index] = true;
                const double l = level(f, b);
                if (std::isfinite(l) && std::fabs(l - clicked) <= tolerance) {
                    selected[index] = true;
                    queue.emplace_back(f, b);
                    ++count;
                }
            }
        }
        // Stopping leaves cells in the queue whose neighbours were never looked at. They are
        // already selected and stay in the result.
        if (count > FFTEditSession::levelCellLimit) {
            result.stopped = true;
            break;
        }
    }
    // Reading the flags in frame and bin order builds merged, sorted ranges regardless of the
    // order in which the flood found the cells.
    for (std::int64_t f = 0; f < frames; ++f) {
        for (std::int64_t b = 0; b < bins; ++b) {
            if (!selected[static_cast<std::size_t>(f * bins + b)])
                continue;
            FFTSpanList &list = result.spans[f];
            if (!list.empty() && list.back().hi == b - 1)
                list.back().hi = b;
            else
                list.push_back({b, b});
        }
    }
    return result;
}

} // namespace

TEST(FFTLevelSearches, WandTakesTheCellsOfAPlainBreadthFirstFlood)
{
    // Patchy planes of a few levels, so regions touch only diagonally here and there; the large
    // one passes the cell limit, where the cells taken depend on the order of the search.
    struct Case
    {
        std::int64_t frames, fft;
        double loud;
        std::vector<std::tuple<std::int64_t, std::int64_t, double, std::int64_t>> clicks;
    };
    // The small plane is clicked in the middle, in two opposite corners, with a window of one
    // frame and with a tolerance of 0. The large one holds about 3.07 million cells, some 2.6
    // million of them loud.
    const std::vector<Case> cases{
        {90, 256, 0.55, {{45, 60, 1, 90}, {45, 60, 1, 3}, {0, 0, 1, 90}, {89, 128, 1, 0}, {10, 5, 0, 90}}},
        {1500, 4096, 0.85, {{750, 1000, 1, 1500}}},
    };
    for (const Case &c : cases) {
        const std::int64_t bins = c.fft / 2 + 1;
        std::mt19937 random(static_cast<unsigned>(c.frames));
        std::uniform_real_distribution<double> u(0, 1);
        std::vector<float> plane(static_cast<std::size_t>(c.frames * bins));
        // The levels are 0 dB, about −34 dB and silence, so a tolerance of 1 dB joins only loud
        // cells.
        for (float &m : plane)
            m = u(random) < c.loud ? 0.5f : (u(random) < 0.5 ? 0.01f : 0.0f);
        // Makes the clicked cells loud, so no flood ends at once on a silent cell. This has to
        // happen before the session is opened on the plane.
        for (const auto &[frame, bin, tolerance, width] : c.clicks)
            plane[static_cast<std::size_t>(frame * bins + bin)] = 0.5f;
        auto session = openSession(c.frames, c.fft, plane);
        for (const auto &[frame, bin, tolerance, width] : c.clicks) {
            const auto found = session->wand(frame, bin, tolerance, width);
            const auto expected = referenceWand(plane, c.frames, bins, frame, bin, tolerance, width);
            EXPECT_EQ(found.stopped, expected.stopped) << frame << " " << bin;
            EXPECT_EQ(found.spans, expected.spans) << frame << " " << bin;
        }
        if (c.frames == 1500) {
            // The comparison above would also pass if neither flood reached the limit, so this
            // makes sure the large case really does.
            EXPECT_TRUE(session->wand(750, 1000, 1, 1500).stopped);
        }
    }
}
