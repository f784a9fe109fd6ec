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

namespace {

PooledStaff lineOf(RegisterStaff staff, long long slot, bool isMain, std::vector<NotationItem> items)
{
    PooledStaff p;
    p.staff = staff;
    p.slot = slot;
    p.isMain = isMain;
    p.voice.items = std::move(items);
    return p;
}

NotationItem crossing(NotatedPitch p, Fraction onset, RegisterStaff to, std::optional<QString> marking = {})
{
    NotationItem item = note(p, onset);
    item.asNote().crossStaff = to;
    item.asNote().dynamicMarking = std::move(marking);
    return item;
}

std::map<Fraction, long long> targetsAfterResolving(const std::vector<PooledStaff> &lines, std::size_t of)
{
    return resolveCrossStaffNotes(lines, Fraction(1), Fraction(1, 4), 3)[of].crossTargets;
}

} // namespace

TEST(StaffRegisterPasses, CrossStaffNotesFindTheNearestUnblockedLine)
{
    const Fraction q(1, 4);
    const auto G3 = pitch(4, 3), C3 = pitch(0, 3), E4 = pitch(2, 4);
    using Targets = std::map<Fraction, long long>;
    // Free bass slot 0: taken, and its rest there is hidden.
    std::vector<PooledStaff> free{
        lineOf(T, 0, true, {note(E4, Fraction(0)), crossing(G3, q, B)}), lineOf(B, 0, false, {note(C3, Fraction(0))})};
    const auto resolved = resolveCrossStaffNotes(free, Fraction(1), q, 3);
    EXPECT_EQ(resolved[0].crossTargets, (Targets{{q, 1}}));
    EXPECT_EQ(resolved[1].hiddenRests, (std::vector<std::pair<Fraction, Fraction>>{{q, Fraction(1, 2)}}));
    // Bass slot 0 busy in that beat: slot 1 lies behind it and is blocked too.
    const std::vector<PooledStaff> busy{lineOf(T, 0, true, {crossing(G3, q, B)}), lineOf(B, 0, false, {note(C3, q)}),
        lineOf(B, 1, false, {note(C3, Fraction(0))})};
    EXPECT_TRUE(targetsAfterResolving(busy, 0).empty());
    // Treble slot 1 between the two, sounding in the same beat, blocks as well.
    const std::vector<PooledStaff> between{lineOf(T, 0, true, {crossing(G3, q, B)}), lineOf(T, 1, false, {note(E4, q)}),
        lineOf(B, 0, false, {note(C3, Fraction(0))})};
    EXPECT_TRUE(targetsAfterResolving(between, 0).empty());
    // Two crossings of one line both land, though they share a beat; another line is then blocked.
    const std::vector<PooledStaff> twice{
        lineOf(T, 0, true, {crossing(G3, Fraction(0), B), crossing(G3, Fraction(1, 8), B)}),
        lineOf(B, 0, false, {note(C3, Fraction(1, 2))}),
        lineOf(B15, 0, false, {crossing(pitch(0, 2), Fraction(3, 16), B), note(pitch(0, 1), Fraction(1, 2))})};
    const auto both = resolveCrossStaffNotes(twice, Fraction(1), q, 3);
    EXPECT_EQ(both[0].crossTargets, (Targets{{Fraction(0), 1}, {Fraction(1, 8), 1}}));
    EXPECT_TRUE(both[2].crossTargets.empty());
    // A bass line silent for the whole (hidden) stretch is no candidate unless it is the main line.
    std::vector<PooledStaff> hidden{lineOf(T, 0, true, {crossing(G3, Fraction(0), B), note(E4, Fraction(4))}),
        lineOf(B, 0, false, {note(C3, Fraction(4))})};
    EXPECT_TRUE(targetsAfterResolving(hidden, 0).empty());
    hidden[0].isMain = false;
    hidden[1].isMain = true;
    EXPECT_EQ(targetsAfterResolving(hidden, 0), (Targets{{Fraction(0), 1}}));
}

TEST(StaffRegisterPasses, DynamicsAreRestatedAsTheStaffIsRead)
{
    const Fraction q(1, 4);
    // Line A prints mf, then B's note (p in force on B) is drawn on A's staff: it shows p, and A's
    // next note shows mf again.
    NotationItem bFirst = note(pitch(0, 3), Fraction(0));
    bFirst.asNote().dynamicMarking = QString("p");
    std::vector<PooledStaff> lines{
        lineOf(T, 0, true, {crossing(pitch(2, 4), Fraction(0), T, QString("mf")), note(pitch(2, 4), Fraction(1, 2))}),
        lineOf(B, 0, false, {bFirst, note(pitch(0, 4), q)})};
    lines[1].crossTargets = {{q, 0}};
    const auto restated = restatedDynamics(lines);
    EXPECT_EQ(restated[1].voice.items[1].asNote().dynamicMarking, QString("p"));
    EXPECT_EQ(restated[0].voice.items[1].asNote().dynamicMarking, QString("mf"));
    // With the same marking on both lines nothing is added.
    lines[1].voice.items[0].asNote().dynamicMarking = QString("mf");
    const auto same = restatedDynamics(lines);
    EXPECT_FALSE(same[1].voice.items[1].asNote().dynamicMarking.has_value());
    EXPECT_FALSE(same[0].voice.items[1].asNote().dynamicMarking.has_value());
}

TEST(StaffRegisterPasses, RestGracesGoToTheFreeLineNearestTheirRegister)
{
    const RestGrace b3{Fraction(1, 2), pitch(6, 3), std::nullopt};
    const auto placedOn = [&](const std::vector<PooledStaff> &lines) {
        const auto result = placeRestGraces(lines, {b3}, Fraction(1));
        std::vector<std::size_t> on;
        for (std::size_t k = 0; k < result.size(); ++k)
            if (!result[k].restGraces.empty())
                on.push_back(k);
        return on;
    };
    using On = std::vector<std::size_t>;
    EXPECT_EQ(placedOn({lineOf(T, 0, true, {note(pitch(0, 5), Fraction(0))}), lineOf(B, 0, false, {})}), On{1});
    // Treble and bassDown15 are both one register away: the one that sounds in the bar wins, else treble.
    EXPECT_EQ(placedOn({lineOf(T, 0, false, {}), lineOf(B15, 0, false, {note(pitch(0, 1), Fraction(0))})}), On{1});
    EXPECT_EQ(placedOn({lineOf(T, 0, false, {}), lineOf(B15, 0, false, {})}), On{0});
    // Inside a note on every line the grace is dropped.
    EXPECT_EQ(placedOn({lineOf(T, 0, true, {note(pitch(0, 5), Fraction(1, 2))}),
                  lineOf(B, 0, false, {note(pitch(0, 3), Fraction(1, 4), Fraction(1, 2))})}),
        On{});
}
