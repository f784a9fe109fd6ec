/*
 * Pins down the ledger line count behind clef choice, the opening clef of a voice, and the clef
 * and octave shift planned for each note. Pitches are written as letter and octave digit, and
 * plan() gives one directive per note in the same order.
 */
#include <TesselNotation/ClefPlanner.h>

#include <QtCore/QString>

#include <gtest/gtest.h>

namespace {

NotatedPitch p(const char *name)
{
    static const QString letters = QStringLiteral("CDEFGAB");
    // The letter's index is the step, C = 0 to B = 6, so "G5" becomes step 4, octave 5.
    return NotatedPitch{int(letters.indexOf(QChar(name[0]))), 0, name[1] - '0', 0};
}

std::vector<NotatedPitch> voice(std::initializer_list<const char *> names)
{
    std::vector<NotatedPitch> pitches;
    for (const char *name : names)
        pitches.push_back(p(name));
    return pitches;
}

} // namespace

TEST(ClefPlanner, LedgerLinesCountAwayFromTheStaff)
{
    const std::pair<const char *, int> treble[]
        = {{"G5", 0}, {"A5", 1}, {"C6", 2}, {"G6", 4}, {"D4", 0}, {"C4", -1}, {"A3", -2}, {"D3", -4}};
    for (const auto &[name, lines] : treble)
        EXPECT_EQ(ClefPlanner::signedLedgerLines(p(name), Clef::treble), lines) << name;
    const std::pair<const char *, int> bass[] = {{"C4", 1}, {"B4", 4}, {"E2", -1}, {"F1", -4}};
    for (const auto &[name, lines] : bass)
        EXPECT_EQ(ClefPlanner::signedLedgerLines(p(name), Clef::bass), lines) << name;
    EXPECT_EQ(ClefPlanner::openingClef(voice({"C4"})), Clef::treble);
    EXPECT_EQ(ClefPlanner::openingClef(voice({"B3"})), Clef::bass);
    EXPECT_EQ(ClefPlanner::openingClef(voice({"D4"})), Clef::treble);
    // A tie goes to treble: these four need 8 + 4 + 0 + 2 = 14 lines there and 2 + 0 + 4 + 8 = 14
    // in bass.
    EXPECT_EQ(ClefPlanner::openingClef(voice({"C2", "C3", "C5", "C6"})), Clef::treble);
}

TEST(ClefPlanner, RunsSwitchClefOrTakeOctaveSigns)
{
    using D = ClefDirective;
    const D t0{Clef::treble, 0};
    const D b0{Clef::bass, 0};
    // Three low notes in a row earn a bass clef, two only a shift of two octaves in treble. The
    // last C5 stays in bass, one octave up.
    EXPECT_EQ(ClefPlanner::plan(voice({"C5", "D5", "E5", "D2", "E2", "F2", "C5"})),
        (std::vector<D>{t0, t0, t0, b0, b0, b0, {Clef::bass, 1}}));
    EXPECT_EQ(ClefPlanner::plan(voice({"C5", "D5", "E5", "D2", "E2", "C5"})),
        (std::vector<D>{t0, t0, t0, {Clef::treble, -2}, {Clef::treble, -2}, t0}));
    const D up{Clef::treble, 1};
    EXPECT_EQ(ClefPlanner::plan(voice({"C5", "G6", "A6", "B6", "C5"})), (std::vector<D>{t0, up, up, up, t0}));
    EXPECT_EQ(ClefPlanner::plan(voice({"C5", "C8", "C5"})), (std::vector<D>{t0, {Clef::treble, 2}, t0}));
    EXPECT_TRUE(ClefPlanner::plan({}).empty());
    EXPECT_EQ(ClefPlanner::plan(voice({"C5", "C5", "D2", "C5"})), (std::vector<D>{t0, t0, {Clef::treble, -2}, t0}));
}
