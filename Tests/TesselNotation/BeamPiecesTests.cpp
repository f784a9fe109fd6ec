/*
 * Checks how BeamPieces decides which pieces of a beat share a beam. Text is built left to right
 * with what note() and rest() return, then resolve() turns the markers in it into brackets and
 * final rest spellings, so it has to run last, on the whole text.
 */
#include <TesselNotation/BeamPieces.h>

#include <gtest/gtest.h>

namespace {

const SimpleDuration eighth{8, 0};
const SimpleDuration sixteenth{16, 0};

} // namespace

TEST(BeamPieces, MixedRunsInOneBeatGetBracketsAndBeamedRests)
{
    BeamPieces beams(Fraction(1, 4), Fraction(1));
    // The caller writes the note itself and appends what note() returns, while rest() supplies the
    // whole rest, including its duration.
    QString text = "c''8" + beams.note(Fraction(0), Fraction(1, 8), eighth);
    text += " " + beams.rest(Fraction(1, 8), Fraction(1, 16), sixteenth, "b'");
    text += " d''16" + beams.note(Fraction(3, 16), Fraction(1, 16), sixteenth);
    EXPECT_EQ(beams.resolve(text), "c''8[ b'16\\rest d''16]");

    BeamPieces notesOnly(Fraction(1, 4), Fraction(1));
    QString four;
    for (int i = 0; i < 4; ++i)
        four += "c16" + notesOnly.note(Fraction(i, 16), Fraction(1, 16), sixteenth) + " ";
    // A run without a rest gets no brackets.
    EXPECT_EQ(notesOnly.resolve(four), "c16 c16 c16 c16 ");
}

TEST(BeamPieces, RestsOutsideMixedRunsArePlain)
{
    BeamPieces beams(Fraction(1, 4), Fraction(1));
    QString text = beams.rest(Fraction(0), Fraction(3, 16), SimpleDuration{8, 1}, "b'");
    text += " " + beams.rest(Fraction(1, 4), Fraction(1, 4), SimpleDuration{4, 0}, "b'");
    // Contiguous pieces in different beats form separate runs.
    text += " e16" + beams.note(Fraction(7, 16), Fraction(1, 16), sixteenth);
    // The e16 ends at 7/16 + 1/16 = 1/2, exactly where this rest starts, but 1/2 is also a beat
    // boundary.
    text += " " + beams.rest(Fraction(1, 2), Fraction(1, 16), sixteenth, "b'");
    EXPECT_EQ(beams.resolve(text), "r8. r4 e16 r16");

    BeamPieces barrier(Fraction(1, 4), Fraction(1));
    QString split = "c16" + barrier.note(Fraction(0), Fraction(1, 16), sixteenth);
    // Both sixteenths lie in the first beat and touch, so the barrier alone keeps them apart.
    barrier.barrier();
    split += " " + barrier.rest(Fraction(1, 16), Fraction(1, 16), sixteenth, "b'");
    EXPECT_EQ(barrier.resolve(split), "c16 r16");

    // An eighth crossing the beat boundary is never beamed.
    BeamPieces crossing(Fraction(1, 4), Fraction(1));
    QString across = crossing.rest(Fraction(1, 8), Fraction(1, 16), sixteenth, "b'");
    across += " c8" + crossing.note(Fraction(3, 16), Fraction(1, 8), eighth);
    EXPECT_EQ(crossing.resolve(across), "r16 c8");
}

TEST(BeamPieces, StrayMarkersAreDroppedAndTheTextKept)
{
    BeamPieces beams(Fraction(1, 4), Fraction(1));
    EXPECT_EQ(beams.resolve(QString("a") + QChar(1) + "b"), "ab");
    EXPECT_EQ(beams.resolve(QString("a") + QChar(1) + "N" + QChar(1) + "c"), "aNc");
    // R7 names a piece although none was added to beams, so its letters stay as text.
    EXPECT_EQ(beams.resolve(QString("x") + QChar(1) + "R7" + QChar(1)), "xR7");
}
