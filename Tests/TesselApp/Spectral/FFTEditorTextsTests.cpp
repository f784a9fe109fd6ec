#include "Support/SpectralFixtures.h"

#include "TesselApp/Spectral/FFTEditorCursor.h"
#include "TesselApp/Spectral/FFTEditorTexts.h"
#include "TesselApp/Spectral/FFTPlayheadSmoother.h"
#include "TesselApp/Spectral/FFTVerticalScrollLayout.h"

#include <gtest/gtest.h>

using namespace SpectralTest;

TEST(FFTEditorTexts, TimeLabelsChooseTheirFormByWholeSeconds)
{
    const std::pair<double, const char *> times[] = {{3.25, "3.25s"}, {59.5, "59.50s"}, {60, "1:00.00"},
        {125.257, "2:05.26"}, {59.999, "60.00s"}, {62.5, "1:02.50"}};
    for (auto [t, text] : times)
        EXPECT_EQ(FFTEditorTexts::timeLabel(t), QString::fromLatin1(text)) << t;
    const std::pair<double, const char *> transport[]
        = {{-3, "0:00.000"}, {61.5, "1:01.500"}, {5.25, "0:05.250"}, {723, "12:03.000"}};
    for (auto [t, text] : transport)
        EXPECT_EQ(FFTEditorTexts::transportTimeLabel(t), QString::fromLatin1(text)) << t;
}

TEST(FFTEditorTexts, ReadoutSummariesAndAnalysisLines)
{
    FFTEditSession::Shape shape;
    shape.frameCount = 1061;
    shape.binCount = 1025;
    shape.fftSize = 2048;
    shape.hopSize = 512;
    shape.sampleRate = 44100;
    const auto ten = FFTEditorSelection::rectangle({10, 10}, {0, 4});
    EXPECT_EQ(FFTEditorTexts::selectionTimeSummary(ten, shape),
        FFTEditorTexts::timeLabel((10 * 512 + 768) / 44100.0) + QStringLiteral("–")
            + FFTEditorTexts::timeLabel((11 * 512 + 768) / 44100.0));
    // Bin 0 starts the band at 0 Hz, not half a bin below it.
    EXPECT_EQ(FFTEditorTexts::selectionFrequencySummary(ten, shape), QStringLiteral("0–97 Hz"));
    EXPECT_EQ(FFTEditorTexts::selectionTimeSummary(FFTEditorSelection::spans({{3, {}}}), shape),
        QStringLiteral("nothing selected"));
    EXPECT_EQ(FFTEditorTexts::selectionFrequencySummary(FFTEditorSelection::none(), shape), QString());

    EXPECT_EQ(FFTEditorTexts::analysisSummary(shape, QStringLiteral("Hann")),
        (QStringList{QStringLiteral("12.32s · 1061 frames · 1025 bins"),
            QStringLiteral("44100 Hz · FFT 2048 · hop 512"), QStringLiteral("Hann · 4× overlap")}));
    shape.hopSize = 2048;
    EXPECT_EQ(FFTEditorTexts::analysisSummary(shape, {}).size(), 2);
    EXPECT_EQ(FFTEditorTexts::analysisSummary(shape, QStringLiteral("Hann")).last(), QStringLiteral("Hann"));

    // 100 frames × 33 bins at 48 kHz, peak 1 at (4, 8), 0.1 elsewhere, bin 3 silent.
    std::vector<float> plane(100 * 33, 0.1f);
    plane[4 * 33 + 8] = 1;
    for (int f = 0; f < 100; ++f)
        plane[static_cast<std::size_t>(f * 33 + 3)] = 0;
    auto session = openSession(100, 64, plane);
    ASSERT_TRUE(session);
    session->peakMagnitude();
    const auto rows = FFTEditorTexts::readout(*session, {4, 2}, 440);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0], (FFTEditorTexts::ReadoutRow{QStringLiteral("time"), QStringLiteral("0.00s")}));
    EXPECT_EQ(rows[1].value, QStringLiteral("1500.0 Hz"));
    EXPECT_EQ(rows[2].value, QStringLiteral("F#6 +23c"));
    EXPECT_EQ(rows[3].value, QStringLiteral("-20.0 dB"));
    EXPECT_EQ(FFTEditorTexts::readout(*session, {4, 3}, 440)[3].value, QStringLiteral("silent"));
    EXPECT_EQ(FFTEditorTexts::readout(*session, {4, 0}, 440)[1].value, QStringLiteral("0.0 Hz"));
    EXPECT_EQ(FFTEditorTexts::readout(*session, {4, 0}, 440)[2].value, QStringLiteral("—"));
    // Without phases: the fixture's Hann analysis at a quarter hop.
    EXPECT_EQ(FFTEditorTexts::previewUnavailableNotice(*session),
        session->canPreview() ? std::nullopt
                              : std::optional(QStringLiteral("No phase — recompute the FFT to be able to play it.")));
}

TEST(FFTPlayheadSmoother, FollowsJumpsNeverStepsBackAndCoasts)
{
    FFTPlayheadSmoother s;
    EXPECT_EQ(s.next(1.0, 10.0), 1.0); // the first reading as it is
    // 0.016 s later the prediction is 1.016; a reading 0.05 ahead of it eases by 0.0025.
    EXPECT_NEAR(*s.next(1.066, 10.016), 1.016 + 0.0025, 1e-12);
    const double shown = *s.shown;
    // Slightly behind the line: it does not step back.
    EXPECT_DOUBLE_EQ(*s.next(shown - 0.02, 10.016), shown);
    // 0.2 s away: a jump.
    EXPECT_DOUBLE_EQ(*s.next(3.0, 10.032), 3.0);
    // No readings: coasting for under a quarter of a second, then hidden; a reading shows at once.
    EXPECT_NEAR(*s.next(std::nullopt, 10.2), 3.168, 1e-12);
    EXPECT_FALSE(s.next(std::nullopt, 10.283));
    EXPECT_EQ(s.next(5.0, 10.3), 5.0);
}

TEST(FFTVerticalScrollLayout, ThumbPagingAndDrag)
{
    // Total below visible counts as visible: no range, faint thumb, nothing moves.
    auto full = FFTVerticalScrollLayout::make(200, 0, 1, 0.5);
    EXPECT_EQ(full.range, 0);
    EXPECT_EQ(full.thumbOpacity(), 0.3);
    EXPECT_FALSE(full.dragged(0, -50));
    EXPECT_FALSE(full.clicked(5, 0, 1));
    // Both 0: T = 0.001, a 24-point thumb.
    auto tiny = FFTVerticalScrollLayout::make(200, 0, 0, 0);
    EXPECT_DOUBLE_EQ(tiny.total, 0.001);
    EXPECT_EQ(tiny.thumbLength, 24);
    // Shorter than the thumb: no travel, no drag.
    EXPECT_FALSE(FFTVerticalScrollLayout::make(20, 0, 0.1, 1).dragged(0, -5));

    auto bar = FFTVerticalScrollLayout::make(200, 0.3 * 0.25, 0.25, 1);
    EXPECT_DOUBLE_EQ(bar.range, 0.75);
    EXPECT_DOUBLE_EQ(bar.thumbLength, 50);
    EXPECT_DOUBLE_EQ(bar.travel, 150);
    EXPECT_DOUBLE_EQ(*bar.dragged(0.1, -300), 0.75); // stops at the range
    EXPECT_DOUBLE_EQ(*bar.dragged(0, -150), 0.75); // the whole travel upwards is the whole range
    EXPECT_DOUBLE_EQ(*bar.dragged(0.2, 0), 0.2); // back at the start: no drift
    EXPECT_DOUBLE_EQ(*bar.clicked(0, 0.75 - 0.125, 0.25), 0.75);
    EXPECT_DOUBLE_EQ(*bar.clicked(199, 0.3 * 0.25, 0.25), 0);
    EXPECT_FALSE(bar.clicked(bar.thumbTop() + 10, 0.075, 0.25));
    // An offset past the range sits at the top end.
    EXPECT_DOUBLE_EQ(FFTVerticalScrollLayout::make(200, 5, 0.25, 1).thumbTop(), 0);
}

TEST(FFTEditorCursor, RuleTable)
{
    using C = FFTEditorCursor;
    struct Case
    {
        FFTEditorModifiers m;
        bool panning;
        C cursor;
    };
    const Case cases[] = {
        {{}, false, C::Crosshair},
        {{.shift = true}, false, C::Add},
        {{.command = true}, false, C::Add},
        {{.command = true, .shift = true}, false, C::Intersect},
        {{.control = true}, false, C::Subtract},
        {{.option = true, .control = true}, false, C::Subtract},
        {{.command = true, .option = true}, false, C::Pan},
        {{.option = true, .shift = true}, false, C::Pan},
        {{}, true, C::Panning},
        {{.control = true}, true, C::Panning},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fftEditorCursor(c.m, c.panning), c.cursor);
}
