/*
 * Checks the exact fractions that note lengths are built on, and the splitting of such lengths
 * into written note values. A length is a fraction of a whole note, so 1/4 is a quarter note.
 * Fractions go into NotationDuration, which answers with lists of base and dot count, and two
 * small helpers here state those lists and capture refusals. Both layers report trouble through
 * NotationPipelineError, and the tests tell the cases apart by its code and context.
 */
#include <TesselNotation/Fraction.h>
#include <TesselNotation/NotationDuration.h>
#include <TesselNotation/NotationPipelineError.h>

#include <gtest/gtest.h>

#include <limits>

TEST(Fraction, StaysReducedWithTheSignOnTheNumerator)
{
    // Dividing 6/-8 by the common factor 2 and moving the sign up gives -3/4.
    EXPECT_EQ(Fraction(6, -8), Fraction(-3, 4));
    EXPECT_EQ(Fraction(6, -8).numerator(), -3);
    EXPECT_EQ(Fraction(6, -8).description(), "-3/4");
    // Zero has the single form 0/1 whatever denominator it was built with, so two zeros compare
    // equal.
    EXPECT_EQ(Fraction(0, 5).denominator(), 1);
    EXPECT_EQ(Fraction(0, 5).description(), "0");
    EXPECT_EQ(Fraction(4, 2).description(), "2");
    EXPECT_EQ(Fraction(1, 4) + Fraction(1, 8), Fraction(3, 8));
    EXPECT_EQ(Fraction(3, 8) / Fraction(3, 4), Fraction(1, 2));
    EXPECT_LT(Fraction(2, 3), Fraction(3, 4));
    // Equal fractions must hash alike to work as hash keys. The next check rules out a symmetric
    // mix of the two parts, which could not tell 1/2 from 2/1.
    EXPECT_EQ(qHash(Fraction(2, 4)), qHash(Fraction(1, 2)));
    EXPECT_NE(qHash(Fraction(1, 2)), qHash(Fraction(2, 1)));
}

TEST(Fraction, OverflowIsAnExportErrorNotAWrap)
{
    const long long big = std::numeric_limits<long long>::max();
    EXPECT_THROW(Fraction(big) + Fraction(1), NotationPipelineError);
    // With both numerators 1 nothing cancels, so the full product of the denominators would have
    // to fit.
    EXPECT_THROW(Fraction(1, big) * Fraction(1, big - 1), NotationPipelineError);
    // A product that reduces back into range is exact.
    EXPECT_EQ(Fraction(big, 3) * Fraction(3, big), Fraction(1));
    // Comparisons never overflow.
    EXPECT_LT(Fraction(big - 1, big), Fraction(big, big - 1));
    try {
        (void)(Fraction(big) * Fraction(2));
        // Reached only if nothing was thrown, so a product that wrapped silently fails here.
        FAIL();
    } catch (const NotationPipelineError &error) {
        // Arithmetic overflow carries code 3, while a length that cannot be written carries code
        // 1, as checked further down.
        EXPECT_EQ(error.code(), 3);
    }
}

namespace {

std::vector<SimpleDuration> values(std::initializer_list<std::pair<int, int>> list)
{
    std::vector<SimpleDuration> result;
    for (const auto &[base, dots] : list)
        result.push_back({base, dots});
    return result;
}

// Returns the context of the error that decompose throws. An accepted length gives a null string,
// so a comparison with an expected message then fails.
QString failureOf(const Fraction &length)
{
    try {
        NotationDuration::decompose(length);
    } catch (const NotationPipelineError &error) {
        return error.context();
    }
    return QString();
}

} // namespace

TEST(NotationDuration, CandidatesRunFromDoubleDottedWholeTo128th)
{
    const auto &table = NotationDuration::candidates();
    // A double-dotted whole is 1 + 1/2 + 1/4 = 7/4.
    EXPECT_EQ(table.front().length(), Fraction(7, 4));
    EXPECT_EQ(table[1].length(), Fraction(3, 2));
    EXPECT_EQ(table.back().length(), Fraction(1, 128));
    // Strictly falling lengths rule out two entries of equal length, and let a search that takes
    // the first fit find the longest.
    for (std::size_t i = 1; i < table.size(); ++i)
        EXPECT_GT(table[i - 1].length(), table[i].length());
}

TEST(NotationDuration, DecomposeIsGreedyWithDots)
{
    // For 15/16 the longest fit is the double-dotted half, 7/8, which leaves 1/16. For 9/8 a
    // dotted whole is too long, so a whole and an eighth remain.
    const struct
    {
        Fraction length;
        std::vector<SimpleDuration> expected;
    } cases[] = {
        {Fraction(5, 8), values({{2, 0}, {8, 0}})},
        {Fraction(15, 16), values({{2, 2}, {16, 0}})},
        {Fraction(9, 8), values({{1, 0}, {8, 0}})},
        {Fraction(2), values({{1, 2}, {4, 0}})},
        {Fraction(7, 8), values({{2, 2}})},
        {Fraction(3, 256), values({{128, 1}})},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NotationDuration::decompose(c.length), c.expected) << c.length.description().toStdString();
}

TEST(NotationDuration, LengthsThatNoValuesWriteAreRefused)
{
    EXPECT_EQ(failureOf(Fraction(0)), "non-positive duration");
    EXPECT_EQ(failureOf(Fraction(-1, 4)), "non-positive duration");
    EXPECT_TRUE(failureOf(Fraction(1, 3)).startsWith("non-dyadic denominator — a tuplet ratio"));
    // Dropping these would put every later bar out of step.
    EXPECT_EQ(failureOf(Fraction(1, 256)), "shorter than a 128th note");
    // This is longer than a 128th: 4/512 fits, and the 1/512 left over is what gets refused.
    EXPECT_EQ(failureOf(Fraction(5, 512)), "shorter than a 128th note");
    // 112 whole notes take exactly 64 double-dotted wholes, one more than the limit.
    EXPECT_EQ(failureOf(Fraction(64 * 7, 4)), "needs more than 63 tied values");
    try {
        NotationDuration::decompose(Fraction(1, 256));
    } catch (const NotationPipelineError &error) {
        EXPECT_EQ(error.code(), 1);
        EXPECT_EQ(error.errorDescription(),
            "could not notate a duration of 1/256 whole notes (shorter than a 128th note) — this points at a bug in "
            "the quantizer, not your document; please report it with the sequence that triggered it");
    }
}

TEST(NotationDuration, RestsFollowTheBeat)
{
    // Onsets count from the start of the piece, so 3/4 in a 3/4 measure is a downbeat. From 1/8, a
    // rest of 7/8 first reaches the beat with an eighth, then mid-bar with a quarter, and ends
    // with a half.
    const Fraction beat(1, 4);
    const struct
    {
        Fraction onset, length, measure;
        std::vector<SimpleDuration> expected;
    } cases[] = {
        {Fraction(0), Fraction(1), Fraction(1), values({{1, 0}})},
        {Fraction(0), Fraction(3, 4), Fraction(1), values({{2, 0}, {4, 0}})},
        {Fraction(1, 4), Fraction(3, 4), Fraction(1), values({{4, 0}, {2, 0}})},
        {Fraction(1, 8), Fraction(7, 8), Fraction(1), values({{8, 0}, {4, 0}, {2, 0}})},
        {Fraction(1, 16), Fraction(1, 2), Fraction(1), values({{8, 1}, {4, 0}, {16, 0}})},
        {Fraction(3, 4), Fraction(3, 4), Fraction(3, 4), values({{2, 1}})},
        {Fraction(1, 4), Fraction(1, 2), Fraction(3, 4), values({{4, 0}, {4, 0}})},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NotationDuration::decomposeRest(c.onset, c.length, beat, c.measure), c.expected)
            << c.onset.description().toStdString() << " + " << c.length.description().toStdString();
}

TEST(NotationDuration, FloorDivisionRoundsDown)
{
    EXPECT_EQ(NotationDuration::floorDivision(Fraction(7, 8), Fraction(1, 4)), 3);
    // Truncation would give 0 here; an onset before zero must land in bar -1.
    EXPECT_EQ(NotationDuration::floorDivision(Fraction(-1, 8), Fraction(1)), -1);
    EXPECT_EQ(NotationDuration::floorDivision(Fraction(-1, 2), Fraction(1)), -1);
    EXPECT_EQ(NotationDuration::floorDivision(Fraction(2), Fraction(1)), 2);
}
