#include "NotationTestSupport.h"

#include <TesselNotation/NotationDuration.h>
#include <TesselNotation/StaffRegisters.h>

#include <gtest/gtest.h>

using namespace StaffRegisters;

namespace {

QuantizedSegment plain(Fraction onset, Fraction length)
{
    return QuantizedSegment{
        onset, length, length, Fraction(1), 1, NotationDuration::floorDivision(onset, Fraction(1, 4))};
}

NotationItem note(NotatedPitch pitch, Fraction onset, Fraction length = Fraction(1, 4))
{
    NotationNote n;
    n.pitch = pitch;
    n.segments = {plain(onset, length)};
    return NotationItem::note(n);
}

NotatedPitch pitch(int step, int octave)
{
    return NotatedPitch{step, 0, octave, 0};
}

Score scoreOf(std::vector<std::vector<NotationItem>> voices)
{
    Score score;
    for (auto &items : voices)
        score.voices.push_back(NotationVoice{std::move(items)});
    return score;
}

// (staff, slot, isMain, the pitches' diatonic numbers with the cross staff, -1 for none)
struct Line
{
    RegisterStaff staff;
    long long slot;
    bool isMain;
    std::vector<std::pair<long long, int>> notes;
    friend bool operator==(const Line &, const Line &) = default;
};

std::vector<Line> lines(const Score &score)
{
    std::vector<Line> result;
    for (const PooledStaff &p : pooled(score)) {
        Line line{p.staff, p.slot, p.isMain, {}};
        for (const NotationItem &item : p.voice.items)
            if (item.isNote())
                line.notes.emplace_back(diatonicNumber(item.asNote().pitch),
                    item.asNote().crossStaff ? static_cast<int>(*item.asNote().crossStaff) : -1);
        result.push_back(line);
    }
    return result;
}

void PrintTo(const Line &line, std::ostream *out)
{
    *out << "(staff " << static_cast<int>(line.staff) << " slot " << line.slot << (line.isMain ? " main" : "") << ":";
    for (const auto &[h, cross] : line.notes)
        *out << " " << h << "/" << cross;
    *out << ")";
}

constexpr auto T15 = RegisterStaff::trebleUp15;
constexpr auto T = RegisterStaff::treble;
constexpr auto B = RegisterStaff::bass;
constexpr auto B15 = RegisterStaff::bassDown15;

} // namespace

TEST(StaffRegisters, GroupStavesBandsAndCrossings)
{
    const Fraction q(1, 4);
    const auto E4 = pitch(2, 4), G3 = pitch(4, 3), C4 = pitch(0, 4), A3 = pitch(5, 3), C6 = pitch(0, 6),
               E2 = pitch(2, 2), E6 = pitch(2, 6), G6 = pitch(4, 6), G1 = pitch(4, 1), F1 = pitch(3, 1);
    struct Case
    {
        const char *name;
        Score score;
        std::vector<Line> expected;
    };
    const std::vector<Case> cases{
        {"C4 to F6 in one voice: one treble line", scoreOf({{note(C4, Fraction(0)), note(pitch(3, 6), q)}}),
            {{T, 0, true, {{28, -1}, {45, -1}}}}},
        {"E4 and G3 tie on cost: treble, G3 drawn on bass",
            scoreOf({{note(E4, Fraction(0)), note(G3, Fraction(1, 8), Fraction(1, 8))}}),
            {{T, 0, true, {{30, -1}, {25, 2}}}}},
        {"C4 and A3 are cheaper on bass, C4 drawn on treble",
            scoreOf({{note(C4, Fraction(0), Fraction(1, 8)), note(A3, Fraction(1, 8), Fraction(1, 8))}}),
            {{B, 0, true, {{28, 1}, {26, -1}}}}},
        {"C6 with E2 fits neither staff: each stays home",
            scoreOf({{note(C6, Fraction(0), Fraction(1, 8)), note(E2, Fraction(1, 8), Fraction(1, 8))}}),
            {{T, 0, true, {{42, -1}}}, {B, 0, false, {{16, -1}}}}},
        {"E6 alone stays on treble without a higher note", scoreOf({{note(E6, Fraction(0))}}),
            {{T, 0, true, {{44, -1}}}}},
        {"E6 alone goes up when some note lies at G6", scoreOf({{note(E6, Fraction(0)), note(G6, q)}}),
            {{T15, 0, true, {{44, -1}, {46, -1}}}}},
        {"G1 goes down only when some note lies at F1 or below",
            scoreOf({{note(G1, Fraction(0)), note(F1, q), note(C4, Fraction(1, 2)), note(C4, Fraction(3, 4))}}),
            {{T, 0, true, {{28, -1}, {28, -1}}}, {B15, 0, false, {{11, -1}, {10, -1}}}}},
        {"equal counts on treble and bass: treble is main", scoreOf({{note(C6, Fraction(0)), note(E2, q)}}),
            {{T, 0, true, {{42, -1}}}, {B, 0, false, {{16, -1}}}}},
        {"equal counts on the outer staves: trebleUp15 is main",
            scoreOf({{note(pitch(0, 8), Fraction(0)), note(pitch(0, 1), q)}}),
            {{T15, 0, true, {{56, -1}}}, {B15, 0, false, {{7, -1}}}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lines(c.score), c.expected) << c.name;
}

TEST(StaffRegisters, GlissandoTargetsStayOnTheStaffTheyCameFrom)
{
    // B3 is a bass note by register; after a glissando from E4 that ends on it, it stays on treble
    // (one ledger line). After a rest the rule no longer applies.
    NotationNote from;
    from.pitch = pitch(2, 4);
    from.segments = {plain(Fraction(0), Fraction(1, 4))};
    from.glissandoTargetPitch = pitch(6, 3);
    const NotationVoice voice{{NotationItem::note(from), note(pitch(6, 3), Fraction(1, 4)),
        NotationItem::rest(NotationRest{{plain(Fraction(1, 2), Fraction(1, 4))}}), note(pitch(6, 3), Fraction(3, 4))}};
    const auto natural = naturalStaves(voice, {T, B});
    EXPECT_EQ(natural, (std::vector<std::optional<RegisterStaff>>{T, T, std::nullopt, B}));
    // Far off the staff the target keeps its own register.
    NotationNote high = from;
    high.glissandoTargetPitch = pitch(0, 2);
    const NotationVoice far{{NotationItem::note(high), note(pitch(0, 2), Fraction(1, 4))}};
    EXPECT_EQ(naturalStaves(far, {T, B}), (std::vector<std::optional<RegisterStaff>>{T, B}));

    // A glissando note placed off its register by its beat asks for no cross staff.
    NotationNote low;
    low.pitch = pitch(4, 3);
    low.segments = {plain(Fraction(1, 8), Fraction(1, 8))};
    low.glissandoTargetPitch = pitch(0, 5);
    const Score score = scoreOf({{note(pitch(2, 4), Fraction(0), Fraction(1, 8)), NotationItem::note(low)}});
    EXPECT_EQ(lines(score), (std::vector<Line>{{T, 0, true, {{30, -1}, {25, -1}}}}));
}

TEST(StaffRegisters, SlotsAreSharedSplitAndKeptPerVoice)
{
    const Fraction q(1, 4);
    const auto C5 = pitch(0, 5), E5 = pitch(2, 5), G4 = pitch(4, 4);
    // Two voices that take turns share slot 0; sounding together they split.
    EXPECT_EQ(lines(scoreOf({{note(C5, Fraction(0))}, {note(E5, q)}})),
        (std::vector<Line>{{T, 0, true, {{35, -1}, {37, -1}}}}));
    EXPECT_EQ(lines(scoreOf({{note(E5, Fraction(0)), note(E5, q)}, {note(G4, Fraction(0)), note(G4, q)}})),
        (std::vector<Line>{{T, 0, true, {{37, -1}, {37, -1}}}, {T, 1, false, {{32, -1}, {32, -1}}}}));

    // A triplet beat cannot share a slot with the same beat written plain, even without overlap.
    NotationNote triplet;
    triplet.pitch = C5;
    triplet.segments = {QuantizedSegment{Fraction(0), Fraction(1, 12), Fraction(1, 8), Fraction(2, 3), 3, 0}};
    const Score mixed = scoreOf({{NotationItem::note(triplet)}, {note(G4, Fraction(1, 8), Fraction(1, 8))}});
    EXPECT_EQ(pooled(mixed).size(), 2u);
    // Two plain notes with different dividers on one beat share when they do not overlap.
    NotationNote sixteenth;
    sixteenth.pitch = C5;
    sixteenth.segments = {QuantizedSegment{Fraction(0), Fraction(1, 16), Fraction(1, 16), Fraction(1), 4, 0}};
    EXPECT_EQ(
        pooled(scoreOf({{NotationItem::note(sixteenth)}, {note(G4, Fraction(1, 8), Fraction(1, 8))}})).size(), 1u);

    // Rests in a slot's tuplet beat carry its ratio and never cross a beat before merging.
    const std::vector<PooledStaff> lone = pooled(scoreOf({{NotationItem::note(triplet), note(G4, Fraction(3, 4))}}));
    ASSERT_EQ(lone.size(), 1u);
    const NotationItem &tupletRest = lone[0].voice.items[1];
    ASSERT_TRUE(tupletRest.isRest());
    EXPECT_EQ(tupletRest.segments().front().tupletRatio, Fraction(2, 3));
    EXPECT_EQ(tupletRest.segments().front().divider, 3);
    EXPECT_EQ(tupletRest.segments().front().end(), Fraction(1, 4));
}

TEST(StaffRegisters, MarkingsAreRestatedWhereALineChangesSlot)
{
    // One slot holds voice 0 (f), then voice 1 (p), then voice 0 again without a mark of its own:
    // its f is shown again. A second phrase of voice 0 right after its own keeps silent.
    NotationItem first = note(pitch(2, 5), Fraction(0));
    first.asNote().dynamicMarking = QString("f");
    NotationItem upper = note(pitch(0, 6), Fraction(1, 4));
    upper.asNote().dynamicMarking = QString("p");
    const Score score
        = scoreOf({{first, note(pitch(4, 4), Fraction(1, 2)), note(pitch(4, 4), Fraction(3, 4))}, {upper}});
    const std::vector<PooledStaff> result = pooled(score);
    ASSERT_EQ(result.size(), 1u);
    std::vector<std::optional<QString>> markings;
    for (const NotationItem &item : result[0].voice.items)
        if (item.isNote())
            markings.push_back(item.asNote().dynamicMarking);
    EXPECT_EQ(markings, (std::vector<std::optional<QString>>{QString("f"), QString("p"), QString("f"), std::nullopt}));
}

TEST(StaffRegisters, OnlyRestsOrNoVoicesGiveTheTrebleFallback)
{
    Score rests = scoreOf({{NotationItem::rest(NotationRest{{plain(Fraction(0), Fraction(1))}})}});
    const std::vector<PooledStaff> one = pooled(rests);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].staff, T);
    EXPECT_TRUE(one[0].isMain);
    EXPECT_EQ(one[0].voice.items.size(), 1u);
    const std::vector<PooledStaff> none = pooled(Score{});
    ASSERT_EQ(none.size(), 1u);
    EXPECT_TRUE(none[0].voice.items.empty());
}
