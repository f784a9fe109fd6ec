/*
 * Checks the text that TesselPitchNaming::name gives for a frequency, a reference and a cents
 * switch, and the dash it gives when nothing can be named.
 */
#include "Values/TesselPitchNaming.h"

#include <gtest/gtest.h>

#include <limits>

TEST(TesselPitchNaming, NamesNotesWithCentsAcrossOctavesAndBelowZero)
{
    struct Case
    {
        double hz;
        bool cents;
        const char *name;
    };
    // The cents run from the nearest semitone: 427 Hz lies 52 cents under A4, so it reads G#4
    // +48c. 7.717 Hz is one semitone under C-1, where the octave must round down to B-2.
    const Case cases[] = {
        {440, true, "A4"},
        {466.16, true, "A#4"},
        {452, true, "A4 +47c"},
        {427, true, "G#4 +48c"},
        {8, true, "C-1 -38c"},
        {7.717, true, "B-2"},
        {15.43, true, "B-1"},
        {1.35, true, "F-4 -18c"},
        {261.6256, true, "C4"},
        {452, false, "A4"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TesselPitchNaming::name(c.hz, 440, c.cents), QString::fromUtf8(c.name)) << c.hz;
}

TEST(TesselPitchNaming, NothingToNameGivesADash)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (auto [hz, ref] : {std::pair{0.0, 440.0}, {-3.0, 440.0}, {440.0, 0.0}, {nan, 440.0}, {440.0, nan}})
        EXPECT_EQ(TesselPitchNaming::name(hz, ref, true), QStringLiteral("—"));
    EXPECT_EQ(TesselPitchNaming::name(432, 432, true), QStringLiteral("A4"));
}
