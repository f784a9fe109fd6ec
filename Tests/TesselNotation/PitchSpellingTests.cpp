/*
 * Checks three kinds of lookup against fixed values: frequencies spelled as notated pitches,
 * pitches and texts mapped to staves and settings, and levels mapped to dynamic markings. The
 * tests share no state, so their order is free. Threshold lists pass through the parser first, and
 * the lookup is then checked on the parsed result.
 */
#include <TesselNotation/DynamicsMapper.h>
#include <TesselNotation/NotationVocabularies.h>
#include <TesselNotation/PitchSpelling.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Equal temperament with A4 at 440 Hz as number 69. Fractions are allowed, so 60.5 gives the pitch
// halfway between C4 and C sharp 4.
double hz(double midi)
{
    return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
}

} // namespace

TEST(PitchSpelling, SemitonesAndQuarterTonesFollowTheTables)
{
    const struct
    {
        double frequency;
        bool quarterTones;
        int step;
        double alteration;
        int octave;
        // Measured from the spelled pitch, alteration included: 450 Hz lies 38.9 cents above A4,
        // but with quarter tones it is spelled half a sharp higher, which leaves -11.1.
        double cents;
    } cases[] = {
        {440, false, 5, 0, 4, 0},
        {261.63, false, 0, 0, 4, 0.0},
        {466.16, false, 6, -1, 4, 0.0},
        {277.18, false, 0, 1, 4, 0.0},
        {450, false, 5, 0, 4, 38.9},
        {450, true, 5, 0.5, 4, -11.1},
        {454, false, 6, -1, 4, -45.8},
        {454, true, 5, 0.5, 4, 4.2},
        {hz(71.5), true, 6, 0.5, 4, 0},
        {hz(66.5), true, 4, -0.5, 4, 0},
        {hz(63.5), true, 2, -0.5, 4, 0},
        {hz(64.5), true, 2, 0.5, 4, 0},
        {32.70, false, 0, 0, 1, 0.0},
        {16.35, false, 0, 0, 0, 0.0},
        {8.18, false, 0, 0, -1, 0.9},
        {hz(60.5), false, 0, 1, 4, -50},
    };
    for (const auto &c : cases) {
        const NotatedPitch pitch = PitchSpelling::spell(c.frequency, c.quarterTones, 440);
        EXPECT_EQ(pitch.step, c.step) << c.frequency;
        EXPECT_EQ(pitch.alteration, c.alteration) << c.frequency;
        EXPECT_EQ(pitch.octave, c.octave) << c.frequency;
        // The table rounds frequencies to two decimals, so exact zeros cannot be expected: 16.35
        // Hz is already about 0.17 cents below C0.
        EXPECT_NEAR(pitch.centsDeviation, c.cents, 0.2) << c.frequency;
    }
}

TEST(PitchSpelling, DiatonicNumbersChooseTheNaturalStaff)
{
    const NotatedPitch bSharp3{6, 1, 3, 0};
    const NotatedPitch cFlat4{0, -1, 4, 0};
    // The number is 7 * octave + step and ignores the alteration: 7 * 3 + 6 = 27. B sharp 3 sounds
    // like C4 but is still written on the bass staff, because treble begins at 28.
    EXPECT_EQ(diatonicNumber(bSharp3), 27);
    EXPECT_EQ(naturalStaff(bSharp3), RegisterStaff::bass);
    EXPECT_EQ(diatonicNumber(cFlat4), 28);
    EXPECT_EQ(naturalStaff(cFlat4), RegisterStaff::treble);
    // 45 is F6 and 46 is G6, so the limit between the two upper staves runs between them.
    EXPECT_EQ(naturalStaff(45), RegisterStaff::treble);
    EXPECT_EQ(naturalStaff(46), RegisterStaff::trebleUp15);
    EXPECT_EQ(naturalStaff(10), RegisterStaff::bassDown15);
    // Raw values outside the enumeration give no value, and the text match that follows is
    // case-sensitive.
    EXPECT_EQ(registerStaffFromRawValue(4), std::nullopt);
    EXPECT_EQ(registerStaffFromRawValue(-1), std::nullopt);
    EXPECT_EQ(shortEventHandlingFromRawValue("Grace"), std::nullopt);
    EXPECT_EQ(shortEventHandlingFromRawValue(""), std::nullopt);
    EXPECT_EQ(shortEventHandlingFromRawValue("grace"), ShortEventHandling::graceNote);
    EXPECT_EQ(staffLayoutFromText("by range (up to 4 staves)"), StaffLayout::byRange);
    // Here an unknown text falls back to a single staff instead of giving no value, so even a
    // shortened or recapitalised label counts as unknown.
    for (const char *other : {"single staff", "", "by range", "By range (up to 4 staves)"})
        EXPECT_EQ(staffLayoutFromText(other), StaffLayout::singleStaff) << other;
}

TEST(DynamicsMapper, ThresholdsKeepTheirOrderAndSkipBadPieces)
{
    using T = DynamicsMapper::Threshold;
    // A malformed piece is dropped on its own without spoiling its neighbours: no equals sign, a
    // doubled one, an empty name, or text after the number.
    EXPECT_EQ(DynamicsMapper::parseThresholds("ff=-10 bad mf==3 =4 p=-30x"), (std::vector<T>{{"ff", -10}}));
    EXPECT_EQ(DynamicsMapper::parseThresholds(" ff=-10\tp=-30\n"), (std::vector<T>{{"ff", -10}, {"p", -30}}));
    // Signs, exponents and a bare decimal point are accepted, but infinite and NaN limits are
    // dropped.
    EXPECT_EQ(DynamicsMapper::parseThresholds("a=+1.5e1 b=.5 c=inf d=nan"), (std::vector<T>{{"a", 15}, {"b", 0.5}}));
    EXPECT_TRUE(DynamicsMapper::parseThresholds("").empty());

    const auto list = DynamicsMapper::parseThresholds("ff=-10 p=-30");
    const std::optional<QString> fallback = QStringLiteral("ppp");
    // The first threshold that the level strictly exceeds wins. -20 is not above -10 but is above
    // -30, giving p; -30 equals the last limit, so the fallback applies.
    EXPECT_EQ(DynamicsMapper::marking(-5, {}, list, fallback, true), "ff");
    EXPECT_EQ(DynamicsMapper::marking(-20, {}, list, fallback, true), "p");
    EXPECT_EQ(DynamicsMapper::marking(-30, {}, list, fallback, true), "ppp");
    EXPECT_EQ(DynamicsMapper::marking(-40, {}, list, std::nullopt, true), std::nullopt);
    EXPECT_EQ(DynamicsMapper::marking(-40, QString("sfz"), list, fallback, true), "sfz");
    // The last argument switches markings off altogether, even one given explicitly, which
    // otherwise takes precedence over the thresholds.
    EXPECT_EQ(DynamicsMapper::marking(-5, QString("sfz"), list, fallback, false), std::nullopt);
    const auto standard
        = DynamicsMapper::parseThresholds("ffff=-5 fff=-10 ff=-15 f=-20 mf=-25 mp=-30 p=-35 pp=-40 ppp=-45 pppp=-50");
    EXPECT_EQ(DynamicsMapper::marking(-12, {}, standard, fallback, true), "ff");
    EXPECT_EQ(DynamicsMapper::marking(-20, {}, standard, fallback, true), "mf");
}
