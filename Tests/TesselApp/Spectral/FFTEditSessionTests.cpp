/*
 * Covers the life of an editing session on an FFT object: opening it, changing magnitudes,
 * stepping through history, and handing the result back. A session checks the object's shape and
 * reads its settings when opened, then edits its own plane; the object sees those edits only after
 * a flush, which saving performs first. Edits go through regions, soft masks or a callback, and
 * each one that takes effect adds a history step and records the frames it changed. The last test
 * reads the plane from a second thread while edits run.
 */
#include "Support/SpectralFixtures.h"

#include "TesselApp/Spectral/FFTEditSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>
#include <thread>

using namespace SpectralTest;

namespace {

// Values start at one step rather than zero, so every cell is distinct and nonzero and an erased
// cell can be told from an untouched one.
std::vector<float> ramp(std::size_t count, float step = 0.01f)
{
    std::vector<float> values(count);
    for (std::size_t i = 0; i < count; ++i)
        values[i] = step * static_cast<float>(i + 1);
    return values;
}

} // namespace

// The bin count must equal fftSize / 2 + 1 in integer division, so 9 gives 4 + 1 = 5 and opens.
// One bin of size 1 satisfies that formula too, yet is refused.
TEST(FFTEditSession, OpensOnlyWhenTheShapeAddsUp)
{
    struct Case
    {
        const char *name;
        std::int64_t bins;
        std::int64_t fftSize; // 0: no "fftSize" value
        std::int64_t frames;
        bool opens;
    };
    const Case cases[] = {
        {"1025 bins of 2048", 1025, 2048, 2, true},
        {"1024 bins of 2048", 1024, 2048, 2, false},
        {"no fftSize", 5, 0, 2, false},
        {"one bin", 1, 1, 2, false},
        {"no frames", 5, 8, 0, false},
        {"odd size by integer division", 5, 9, 1, true},
    };
    for (const Case &c : cases) {
        auto fft = TesselObject::make<FFT>();
        fft->setBinCount(static_cast<std::uint64_t>(c.bins));
        // At least one float is allocated, so the zero-frame case gets valid data here and has it
        // replaced just below.
        fft->setMagnitudeData(TCByteBlock::fromByteArray(floatBytes(
            std::vector<float>(static_cast<std::size_t>(std::max<std::int64_t>(c.frames * c.bins, 1)), 0.5f))));
        // Two bytes are less than one float, so the plane holds no whole frame.
        if (c.frames == 0)
            fft->setMagnitudeData(TCByteBlock::fromByteArray(QByteArray(2, '\0')));
        if (c.fftSize > 0)
            fft->dictionary().insert(TCKey("fftSize"), TCValue(qint64(c.fftSize)));
        EXPECT_EQ(FFTEditSession::open(fft) != nullptr, c.opens) << c.name;
    }
}

// Settings are read only by open, so each group of dictionary changes is followed by a new
// session. The changes pile up on the same object from one group to the next.
TEST(FFTEditSession, DefaultsHopWidthAndWindow)
{
    auto fft = makeFFT(2, 2048);
    auto session = FFTEditSession::open(fft);
    ASSERT_TRUE(session);
    // Without a stored hop the session uses a quarter of the FFT size: 2048 / 4 = 512.
    EXPECT_EQ(session->shape().hopSize, 512);
    EXPECT_DOUBLE_EQ(session->shape().windowWidth, 0.4);
    EXPECT_EQ(session->shape().window, 1);

    // A width of zero and an unknown window name are treated like absent values and give the same
    // defaults as above.
    fft->dictionary().insert(TCKey("gaussWidth"), TCValue(0.0));
    fft->dictionary().insert(TCKey("windowType"), TCValue(QStringLiteral("Kaiser")));
    fft->dictionary().insert(TCKey("hopSize"), TCValue(qint64(100)));
    session = FFTEditSession::open(fft);
    EXPECT_DOUBLE_EQ(session->shape().windowWidth, 0.4);
    EXPECT_EQ(session->shape().window, 1);
    EXPECT_EQ(session->shape().hopSize, 100);

    // A NaN hop falls back to the default, but a NaN FFT size makes the shape unknowable, so open
    // fails.
    fft->dictionary().insert(TCKey("hopSize"), TCValue(std::nan("")));
    session = FFTEditSession::open(fft);
    EXPECT_EQ(session->shape().hopSize, 512);
    fft->dictionary().insert(TCKey("fftSize"), TCValue(std::nan("")));
    EXPECT_FALSE(FFTEditSession::open(fft));
    // The size is stored as a double this time, and a whole-number double is accepted as well as
    // an integer.
    fft->dictionary().insert(TCKey("fftSize"), TCValue(2048.0));
    fft->dictionary().insert(TCKey("gaussWidth"), TCValue(0.25));
    fft->dictionary().insert(TCKey("windowType"), TCValue(QStringLiteral("Gauss")));
    session = FFTEditSession::open(fft);
    EXPECT_DOUBLE_EQ(session->shape().windowWidth, 0.25);
    EXPECT_EQ(session->shape().window, 4);
}

TEST(FFTEditSession, PreviewNeedsWholePhasesAndAnOverlap)
{
    struct Case
    {
        const char *window;
        std::int64_t hop;
        bool shortPhases;
        bool canPreview;
    };
    // With an FFT size of 8, a Hann window needs frames that overlap, so hop 8 is refused and hop
    // 4 passes. A rectangular window can do with frames laid end to end.
    const Case cases[] = {
        {"Rectangular", 8, false, true},
        {"Hann", 8, false, false},
        {"Hann", 4, false, true},
        {"Hann", 4, true, false},
    };
    for (const Case &c : cases) {
        auto fft = makeFFT(3, 8);
        // Three frames of five bins need 15 phases. One float short makes the whole phase plane
        // count as absent.
        const std::size_t count = 3 * 5 - (c.shortPhases ? 1 : 0);
        fft->setPhaseData(TCByteBlock::fromByteArray(floatBytes(std::vector<float>(count, 0.1f))));
        fft->dictionary().insert(TCKey("windowType"), TCValue(QString::fromLatin1(c.window)));
        fft->dictionary().insert(TCKey("hopSize"), TCValue(qint64(c.hop)));
        auto session = FFTEditSession::open(fft);
        ASSERT_TRUE(session);
        EXPECT_EQ(session->hasPhases(), !c.shortPhases) << c.window << c.hop;
        EXPECT_EQ(session->canPreview(), c.canPreview) << c.window << c.hop;
    }
}

TEST(FFTEditSession, UndoRestoresThePlaneByteForByteAndRedoReappliesIt)
{
    auto session = openSession(6, 8, ramp(30));
    const TCByteBlock opening = session->magnitudeDataCopy();
    int revisions = 0;
    QObject::connect(session.get(), &FFTEditSession::revisionChanged, [&revisions](qint64) { ++revisions; });

    session->scale({session->region({1, 3}, {0, 2})}, 0.0f, {}, QStringLiteral("Erase"));
    // Index 5 is frame 1, bin 0, the first cell of the erased region.
    EXPECT_EQ(planeOf(*session)[5], 0.0f);
    EXPECT_TRUE(session->canUndo());
    EXPECT_EQ(session->lastChangedFrames(), (FFTClosedRange{1, 3}));
    EXPECT_EQ(session->lastOperationDescription(), QStringLiteral("Erase"));

    session->undo();
    EXPECT_EQ(session->magnitudeDataCopy(), opening);
    EXPECT_TRUE(session->canRedo());
    EXPECT_FALSE(session->canUndo());
    EXPECT_EQ(session->lastOperationDescription(), QStringLiteral("Undo Erase"));

    session->redo();
    EXPECT_EQ(session->lastOperationDescription(), QStringLiteral("Erase"));
    EXPECT_EQ(planeOf(*session)[5], 0.0f);
    // The revision counts up for the edit, the undo and the redo alike; undo doesn't take it back
    // to an earlier number. The signal fires once for each.
    EXPECT_EQ(session->revision(), 3);
    EXPECT_EQ(revisions, 3);
    EXPECT_TRUE(session->hasUnsavedEdits());

    // Nothing to undo or redo: nothing happens.
    session->redo();
    // With the redo side empty, the call must not bump the revision, or listeners would refresh
    // for nothing.
    EXPECT_EQ(session->revision(), 3);
}

TEST(FFTEditSession, HistoryKeeps24StepsAndAQuarterGigabyte)
{
    auto session = openSession(30, 8, ramp(150));
    // Twenty-five edits against a limit of 24 push out the oldest, Step 0, so Step 1 is now at the
    // front.
    for (int i = 0; i < 25; ++i)
        session->scale({session->region({i, i}, {0, 4})}, 0.5f, {}, QStringLiteral("Step %1").arg(i));
    ASSERT_EQ(session->undoStack().size(), 24u);
    EXPECT_EQ(session->undoStack().front().description, QStringLiteral("Step 1"));

    // Builds a step of a chosen size without making an edit. The bytes are left uninitialised
    // because only their count matters to trim.
    const auto step = [](qsizetype bytes, std::size_t regions) {
        return FFTEditSession::Step{std::vector<TesselFFTRegion>(regions), QByteArray(bytes, Qt::Uninitialized), {}};
    };
    constexpr qsizetype MiB = 1024 * 1024;
    // Together 400 MiB, over the budget, so one step goes.
    std::deque<FFTEditSession::Step> steps{step(200 * MiB, 1), step(200 * MiB, 1)};
    FFTEditSession::trim(steps);
    EXPECT_EQ(steps.size(), 1u);
    // The last remaining step is kept even when it exceeds the budget alone, so the latest edit
    // can still be undone.
    steps = {step(300 * MiB, 1)};
    FFTEditSession::trim(steps);
    EXPECT_EQ(steps.size(), 1u);
    // Exactly 256 MiB, regions counted, stays; one byte more does not.
    steps = {step(128 * MiB - 32, 1), step(128 * MiB - 32, 1)};
    FFTEditSession::trim(steps);
    EXPECT_EQ(steps.size(), 2u);
    steps = {step(128 * MiB - 31, 1), step(128 * MiB - 32, 1)};
    FFTEditSession::trim(steps);
    EXPECT_EQ(steps.size(), 1u);
}

// Channels aren't edited directly; their planes are derived from how the mix changed. Each channel
// cell is scaled by new mix over old mix, which keeps the balance between channels.
TEST(FFTEditSession, ChannelsFollowTheMixEdit)
{
    // Mix cell 0 is silent, cell 1 is 0.8; channels hold their own values.
    std::vector<float> mix(2 * 5, 0.8f);
    mix[0] = 0.0f;
    auto fft = makeFFT(2, 8, mix);
    const std::vector<float> left(10, 0.6f), right(10, 0.2f);
    fft->setPhaseData(TCByteBlock::fromByteArray(floatBytes(std::vector<float>(10, 0.0f))));
    fft->setChannelMagnitudeData(
        {TCByteBlock::fromByteArray(floatBytes(left)), TCByteBlock::fromByteArray(floatBytes(right))});
    fft->setChannelPhaseData({TCByteBlock::fromByteArray(floatBytes(std::vector<float>(10, 0.0f))),
        TCByteBlock::fromByteArray(floatBytes(std::vector<float>(10, 0.0f)))});
    auto session = FFTEditSession::open(fft);
    ASSERT_TRUE(session);
    ASSERT_EQ(session->channelCount(), 2);
    session->mutate({session->region({0, 0}, {0, 1})}, QStringLiteral("Paint"), [](std::span<float> plane) {
        plane[0] = 0.5f;
        plane[1] = 0.4f;
    });
    const auto planes = session->editedChannelPlanes();
    ASSERT_TRUE(planes);
    const std::vector<float> l = floatsOf(planes->magnitudes[0]), r = floatsOf(planes->magnitudes[1]);
    // The mix here was silent, so there is no ratio to apply, and both channels take the new mix
    // value 0.5.
    EXPECT_FLOAT_EQ(l[0], 0.5f);
    EXPECT_FLOAT_EQ(r[0], 0.5f);
    // The mix went from 0.8 to 0.4, a ratio of 0.5, so 0.6 becomes 0.3 and 0.2 becomes 0.1.
    EXPECT_FLOAT_EQ(l[1], 0.3f);
    EXPECT_FLOAT_EQ(r[1], 0.1f);
    // The mix didn't change at this cell, so both channels keep their own values.
    EXPECT_FLOAT_EQ(l[2], 0.6f);
    EXPECT_FLOAT_EQ(r[2], 0.2f);
    // Asks channel 1 for frames 1 up to 5. The end is exclusive and is cut to the two frames that
    // exist, leaving one frame of five floats.
    const auto slice = session->channelSlice(1, 1, 5);
    ASSERT_TRUE(slice);
    EXPECT_EQ(slice->frameFrom, 1);
    EXPECT_EQ(slice->frameTo, 2);
    EXPECT_EQ(slice->magnitudes.size(), 5 * sizeof(float));
}

TEST(FFTEditSession, PeakStaysThatOfTheOpening)
{
    std::vector<float> plane = ramp(15);
    auto session = openSession(3, 8, plane);
    // The ramp's largest value sits in the last cell, frame 2 bin 4. The erase below removes it,
    // yet the reported peak must not move.
    EXPECT_FLOAT_EQ(session->peakMagnitude(), plane.back());
    session->scale({session->region({2, 2}, {4, 4})}, 0.0f, {}, QStringLiteral("Erase"));
    EXPECT_FLOAT_EQ(session->peakMagnitude(), plane.back());
    EXPECT_EQ(session->magnitude(2, 4), 0.0f);
    // Reads outside the grid return 0. Bin 5 of frame 0 would otherwise alias bin 0 of frame 1.
    EXPECT_EQ(session->magnitude(-1, 0), 0.0f);
    EXPECT_EQ(session->magnitude(0, 5), 0.0f);
}

TEST(FFTEditSession, PeakIgnoresNaNAndFindsTheLargestAnywhere)
{
    // 7 frames × 5 bins: 35 floats, so the last three lie past the sixteen-float blocks.
    for (const std::size_t at : {0u, 5u, 17u, 31u, 34u}) {
        std::vector<float> plane(35, 0.25f);
        plane[3] = std::nanf("");
        plane[20] = std::nanf("");
        plane[at] = 0.75f;
        auto session = openSession(7, 8, plane);
        EXPECT_EQ(session->peakMagnitude(), 0.75f) << at;
    }
    // The peak never drops below zero, even when every number in the plane is negative.
    std::vector<float> negative(35, -1.0f);
    negative[9] = std::nanf("");
    EXPECT_EQ(openSession(7, 8, negative)->peakMagnitude(), 0.0f);
}

TEST(FFTEditSession, FlushAndSave)
{
    auto session = openSession(3, 8, ramp(15));
    int flushes = 0;
    session->didFlush = [&flushes](const QString &) { ++flushes; };
    // Nothing has been edited yet, so there is nothing to flush and no callback.
    EXPECT_FALSE(session->flushToObject());
    session->scale({session->region({0, 0}, {0, 4})}, 0.0f, {}, QStringLiteral("Erase"));

    bool accept = false;
    int handed = 0;
    session->saveHandler = [&](const TCByteBlock &, const std::optional<TCByteBlock> &phases,
                               const std::optional<FFTEditSession::ChannelPlanes> &channels) {
        ++handed;
        EXPECT_FALSE(phases);
        EXPECT_FALSE(channels);
        return accept;
    };
    // The handler refuses, so the edits stay unsaved and no snapshot is recorded. The flush has
    // already happened by then: the object holds the erased cells and is marked as edited.
    EXPECT_FALSE(session->save());
    EXPECT_TRUE(session->hasUnsavedEdits());
    EXPECT_FALSE(session->lastSavedSnapshot());
    EXPECT_EQ(floatsOf(session->object()->magnitudeData())[0], 0.0f);
    EXPECT_TRUE(session->object()->isEdited());
    EXPECT_EQ(flushes, 1);
    // The object already holds the current plane, so another flush does nothing, although the
    // edits are still unsaved.
    EXPECT_FALSE(session->flushToObject());
    EXPECT_EQ(flushes, 1);

    accept = true;
    EXPECT_TRUE(session->save());
    EXPECT_EQ(handed, 2);
    EXPECT_FALSE(session->hasUnsavedEdits());
    EXPECT_EQ(session->lastOperationDescription(), QStringLiteral("Saved"));
    ASSERT_TRUE(session->lastSavedSnapshot());
    EXPECT_EQ(*session->lastSavedSnapshot(), session->magnitudeDataCopy());
    // Saving doesn't clear the history, so edits made before the save can still be undone.
    EXPECT_TRUE(session->canUndo());

    session->restoreWholeSpectrum(session->openingSnapshot(), QStringLiteral("Revert"));
    EXPECT_EQ(session->magnitudeDataCopy(), session->openingSnapshot());
    const std::size_t steps = session->undoStack().size();
    // Eight bytes can't fill a plane of 15 floats (60 bytes), so the call is ignored and adds no
    // step.
    session->restoreWholeSpectrum(TCByteBlock::fromByteArray(QByteArray(8, '\0')), QStringLiteral("Wrong"));
    EXPECT_EQ(session->undoStack().size(), steps);
}

TEST(FFTEditSession, RegionsOutsideTheGridNeverReachThePlane)
{
    auto session = openSession(4, 8, std::vector<float>(20, 1.0f));
    // A decoded selection with negative frames and bins: nothing outside the grid is selected,
    // so bin 0 and frame 0 stay, and the cells of frame 1 bins 0...1 are the only ones erased.
    FFTColumnMap map{{-3, {{0, 4}}}, {1, {{-5, -3}, {-1, 1}}}};
    const auto regions = FFTEditorSelection::spans(map).regions();
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].frameFrom, 1u);
    EXPECT_EQ(regions[0].binFrom, 0u);
    EXPECT_EQ(regions[0].binTo, 1u);
    session->scale(regions, 0.0f, {}, QStringLiteral("Erase"));
    std::vector<float> expected(20, 1.0f);
    // Frame 1 starts at index 5, so these two are its bins 0 and 1.
    expected[5] = expected[6] = 0.0f;
    EXPECT_EQ(planeOf(*session), expected);
    EXPECT_EQ(session->lastChangedFrames(), (FFTClosedRange{1, 1}));

    // A wrapped region (a negative frame as unsigned) is dropped: no step, no change.
    session->scale({TesselFFTRegion{UINT64_MAX - 2, 1, 0, 2}}, 0.0f, {}, QStringLiteral("Erase"));
    EXPECT_EQ(session->undoStack().size(), 1u);

    // A soft column starting below bin 0 keeps every weight on its own bin.
    FFTSoftMask mask;
    // Weights begin at bin -2, so the first two fall off the grid and bins 0, 1 and 2 get 0, 0.5
    // and 1. With gain 0 a cell of 1.0 becomes 1 - weight. Clipping the start without skipping
    // those two weights would shift them all up by two bins.
    mask.columns[2] = {-2, {1.0f, 1.0f, 0.0f, 0.5f, 1.0f}};
    // Frames -1 and 9 don't exist in a four-frame plane; they must neither be written nor widen
    // the changed range checked below.
    mask.columns[-1] = {0, {1.0f}};
    mask.columns[9] = {0, {1.0f}};
    session->scale(mask, 0.0f, QStringLiteral("Soft erase"));
    EXPECT_EQ(session->magnitude(2, 0), 1.0f);
    EXPECT_EQ(session->magnitude(2, 1), 0.5f);
    EXPECT_EQ(session->magnitude(2, 2), 0.0f);
    EXPECT_EQ(session->magnitude(2, 3), 1.0f);
    EXPECT_EQ(session->lastChangedFrames(), (FFTClosedRange{2, 2}));
    session->undo();
    EXPECT_EQ(planeOf(*session), expected);
}

TEST(FFTEditSession, ReadersOnOtherThreadsSeeWholeEdits)
{
    // Every edit doubles the whole plane, so any copy a reader takes must hold one value throughout.
    auto session = openSession(200, 64, std::vector<float>(200 * 33, 1.0f));
    std::atomic<bool> editing{true};
    // The reader only counts, and the totals are asserted on the main thread after the join.
    std::atomic<int> torn{0}, reads{0};
    std::thread reader([&] {
        while (editing.load()) {
            const std::vector<float> copy = planeOf(*session);
            // Exact comparison is fine here: doubling a float is exact, so all cells of one state
            // are identical.
            if (std::any_of(copy.begin(), copy.end(), [&](float v) { return v != copy.front(); }))
                ++torn;
            if (session->slice(0, 200))
                ++torn; // no phases: never a slice
            ++reads;
        }
    });
    for (int i = 0; i < 40; ++i)
        session->scale({session->region({0, 199}, {0, 32})}, 2.0f, {}, QStringLiteral("Gain"));
    // The edits may finish before the reader gets going, so wait for a few reads; otherwise the
    // test could pass without having looked at the plane.
    while (reads.load() < 5)
        std::this_thread::yield();
    editing = false;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    // Forty doublings of 1.0 give exactly 2 to the power 40, so no edit was lost or applied twice.
    EXPECT_EQ(session->magnitude(100, 10), std::ldexp(1.0f, 40));
}
