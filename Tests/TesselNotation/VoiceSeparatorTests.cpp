#include <TesselNotation/VoiceSeparator.h>

#include <gtest/gtest.h>

using VoiceSeparator::Span;

namespace {

Span span(long long start, long long end)
{
    return {Fraction(start, 4), Fraction(end, 4)};
}

} // namespace

TEST(VoiceSeparator, VoicesAreFewAndNumberedFromTheTop)
{
    EXPECT_TRUE(VoiceSeparator::assignVoices({}, {}).empty());
    // A melody is one voice.
    EXPECT_EQ(VoiceSeparator::assignVoices({span(0, 1), span(1, 2), span(2, 4)}, {440, 220, 880}),
        (std::vector<int>{0, 0, 0}));
    // Two notes together: the higher is voice 0, whatever the input order.
    EXPECT_EQ(VoiceSeparator::assignVoices({span(0, 1), span(0, 1)}, {220, 440}), (std::vector<int>{1, 0}));
    // A sustained low note under a run of short high notes.
    EXPECT_EQ(VoiceSeparator::assignVoices(
                  {span(0, 4), span(0, 1), span(1, 2), span(2, 3), span(3, 4)}, {110, 660, 700, 740, 780}),
        (std::vector<int>{1, 0, 0, 0, 0}));
}

TEST(VoiceSeparator, LinesContinueNearTheirLastNote)
{
    // Both lanes free at 1: the note takes the lane that ended at its start within 13/12 octave.
    EXPECT_EQ(VoiceSeparator::assignVoices(
                  {span(0, 1), span(0, 2), span(1, 2), span(2, 3), span(2, 3)}, {440, 220, 466, 230, 450}),
        (std::vector<int>{0, 1, 0, 1, 0}));
    // With two lanes in use (the maximum overlap), a free lane outside the band is still taken.
    const std::vector<int> voices = VoiceSeparator::assignVoices({span(0, 2), span(0, 1), span(1, 2)}, {440, 220, 880});
    EXPECT_EQ(*std::max_element(voices.begin(), voices.end()), 1);
}

TEST(VoiceSeparator, RenumberingPutsTheLineMostOftenOnTopFirst)
{
    // Voice 0 sounds below voice 1 in every overlap, so they swap.
    const std::vector<Span> spans{span(0, 2), span(0, 2), span(2, 4), span(2, 4)};
    const std::vector<double> frequencies{200, 400, 210, 410};
    EXPECT_EQ(VoiceSeparator::renumberedByPitch({0, 1, 0, 1}, spans, frequencies, 2), (std::vector<int>{1, 0, 1, 0}));
    // A tie keeps the identity.
    EXPECT_EQ(VoiceSeparator::renumberedByPitch({0, 1, 0, 1}, spans, {200, 400, 410, 210}, 2),
        (std::vector<int>{0, 1, 0, 1}));
    // Three lanes: the one most often on top becomes voice 0.
    const std::vector<Span> three{span(0, 4), span(0, 4), span(0, 4)};
    EXPECT_EQ(VoiceSeparator::renumberedByPitch({0, 1, 2}, three, {300, 500, 100}, 3), (std::vector<int>{1, 0, 2}));
    // Beyond seven voices the provisional numbers stay.
    std::vector<Span> eight(8, span(0, 1));
    std::vector<double> rising{100, 200, 300, 400, 500, 600, 700, 800};
    std::vector<int> provisional{0, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(VoiceSeparator::renumberedByPitch(provisional, eight, rising, 8), provisional);
    EXPECT_EQ(VoiceSeparator::assignVoices(eight, rising), (std::vector<int>{7, 6, 5, 4, 3, 2, 1, 0}));
}
