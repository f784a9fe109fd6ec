/*
 * Checks what a drag update does to the stored values of an event and to the cards drawn from
 * them. A table applies one short drag to E1 and compares the values left. The longer tests run
 * several updates in a row, where the state one update leaves, such as the held glissando edge,
 * feeds the next. Pitches are compared as MIDI note numbers, in which 440 Hz is 69 and an octave
 * is 12.
 */
#include "GestureTestSupport.h"

#include "Values/TesselEventFont.h"

#include <cmath>
#include <limits>

using namespace GestureTesting;

namespace {

const QString E1 = QStringLiteral("E1");

class CanvasDrags : public GestureTest
{ };

/// One drag update of E1 (start 1 s, duration 1 s, volume −10) and the values it leaves.
struct DragCase
{
    const char *what;
    const char *containerType;
    std::function<void(const TesselObjectPtr &)> prepare;
    std::function<void(TesselCanvas &)> drag;
    // Empty means more than nothing to compare: the drag must then not write to the event at all.
    std::vector<std::pair<const char *, double>> expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label for a failing
// row instead of the struct's bytes.
void PrintTo(const DragCase &c, std::ostream *out)
{
    *out << c.what;
}

class CanvasDragCases : public GestureTest, public ::testing::WithParamInterface<DragCase>
{ };

TEST_P(CanvasDragCases, ApplyTheDeltaOnce)
{
    const DragCase &c = GetParam();
    showOn(QString::fromLatin1(c.containerType));
    if (c.prepare)
        c.prepare(event(E1));
    // Read after prepare, which writes to the event too and would otherwise count as a change by
    // the drag.
    const std::uint64_t revision = event(E1)->valueRevision();
    c.drag(canvas());
    for (const auto &[key, value] : c.expected)
        EXPECT_NEAR(number(E1, key), value, 1e-9) << key;
    if (c.expected.empty()) {
        EXPECT_EQ(event(E1)->valueRevision(), revision) << "nothing may change";
    }
    EXPECT_FALSE(notice().has_value());
}

const auto atThree = [](const TesselObjectPtr &e) { put(e, "start", TCValue(3.0)); };

// Trims hold the end still: with start 1 and duration 2 the end is 3, so a trim by 5 stops at 3 -
// 0.001 = 2.999, and one by -5 stops at start 0 with duration 3. A NaN is ignored by moves and
// trims but makes a resize fall to the minimum of 0.001 s. A missing opacity counts as 100, so -30
// gives 70. Moving the band by 12 doubles both frequencies and keeps the 12 semitones between
// them.
const DragCase dragCases[] = {
    {"move left past 0 stops at 0", "Volume", atThree, [](TesselCanvas &c) { c.move({E1}, -10, 0); },
        {{"start", 0}, {"volume", -10}}},
    {"a value lock does not stop a move in time", "Volume",
        [](const TesselObjectPtr &e) { GestureTest::lockKeys(e, {QStringLiteral("volume")}); },
        [](TesselCanvas &c) { c.move({E1}, 0.5, 0); }, {{"start", 1.5}}},
    {"missing opacity starts from 100 and is clamped", "Opacity", nullptr, [](TesselCanvas &c) { c.move({E1}, 0, 5); },
        {{"opacity", 100}}},
    {"missing opacity moved down", "Opacity", nullptr, [](TesselCanvas &c) { c.move({E1}, 0, -30); },
        {{"opacity", 70}}},
    {"a move by no number changes nothing", "Volume", nullptr,
        [](TesselCanvas &c) {
            c.move({E1}, qQNaN(), std::numeric_limits<double>::infinity());
            c.trimStart({E1}, qQNaN());
        },
        {}},
    {"a band drag by no number changes nothing", "Glissando",
        [](const TesselObjectPtr &e) {
            e->setValueForKey(TCValue(440.0), TCKey("frequency"));
            e->setValueForKey(TCValue(880.0), TCKey("frequencyB"));
        },
        [](TesselCanvas &c) {
            c.moveGlissandoPreservingRange({E1}, qQNaN(), qQNaN());
            c.resizeEventRange({E1}, qQNaN());
        },
        {{"frequency", 440}, {"frequencyB", 880}, {"start", 1}}},
    {"resize to nothing leaves 0.001 s", "Volume", nullptr, [](TesselCanvas &c) { c.resize({E1}, -3); },
        {{"duration", 0.001}, {"start", 1}}},
    {"resize by a NaN leaves 0.001 s", "Volume", nullptr, [](TesselCanvas &c) { c.resize({E1}, qQNaN()); },
        {{"duration", 0.001}}},
    {"trim right as far as it goes", "Volume", [](const TesselObjectPtr &e) { put(e, "duration", TCValue(2.0)); },
        [](TesselCanvas &c) { c.trimStart({E1}, 5); }, {{"start", 2.999}, {"duration", 0.001}}},
    {"trim left as far as it goes", "Volume", [](const TesselObjectPtr &e) { put(e, "duration", TCValue(2.0)); },
        [](TesselCanvas &c) { c.trimStart({E1}, -5); }, {{"start", 0}, {"duration", 3}}},
    {"trim left at 0 changes nothing", "Volume", [](const TesselObjectPtr &e) { put(e, "start", TCValue(0.0)); },
        [](TesselCanvas &c) { c.trimStart({E1}, -1); }, {}},
    {"move the band keeps its width", "Glissando",
        [](const TesselObjectPtr &e) {
            e->setValueForKey(TCValue(440.0), TCKey("frequency"));
            e->setValueForKey(TCValue(880.0), TCKey("frequencyB"));
        },
        [](TesselCanvas &c) { c.moveGlissandoPreservingRange({E1}, 0.5, 12); },
        {{"start", 1.5}, {"pitchF", 81}, {"frequency", 880}, {"frequencyB", 1760}, {"pitchRange", 12}}},
    {"a band drag creates the upper edge first", "Glissando",
        [](const TesselObjectPtr &e) { e->setValueForKey(TCValue(440.0), TCKey("frequency")); },
        [](TesselCanvas &c) { c.resizeEventRange({E1}, 0); }, {{"frequencyB", 440}, {"pitchRange", 0}}},
};

// Test names may not contain spaces, so a case is named by its index and the label is left to
// PrintTo.
INSTANTIATE_TEST_SUITE_P(Cases, CanvasDragCases, ::testing::ValuesIn(dragCases),
    [](const ::testing::TestParamInfo<DragCase> &info) { return "case" + std::to_string(info.index); });

TEST_F(CanvasDrags, ResizingAFoldedEventStretchesItsContent)
{
    showOn(QStringLiteral("Volume"));
    const TesselObjectPtr folded = event(E1);
    adopt(folded, make(QStringLiteral("C1"), 0, 0.5));
    adopt(folded, make(QStringLiteral("C2"), 0.5, 0.5));
    doc.resetObjectIndex();
    canvas().resize({E1}, 1);
    EXPECT_DOUBLE_EQ(folded->valueForKey(u"duration").realValue(), 2);
    EXPECT_DOUBLE_EQ(folded->subObjects().at(1)->valueForKey(u"start").realValue(), 1);
    EXPECT_DOUBLE_EQ(folded->subObjects().at(1)->valueForKey(u"duration").realValue(), 1);
    EXPECT_FALSE(folded->hasValueForKey(u"resizingX"));

    // The trim moves the start from 1 to 2 and halves the duration, so C2's duration goes back
    // from 1 to 0.5.
    canvas().trimStart({E1}, 1);
    EXPECT_DOUBLE_EQ(folded->valueForKey(u"start").realValue(), 2);
    EXPECT_DOUBLE_EQ(folded->valueForKey(u"duration").realValue(), 1);
    EXPECT_DOUBLE_EQ(folded->subObjects().at(1)->valueForKey(u"duration").realValue(), 0.5);
    EXPECT_FALSE(folded->hasValueForKey(u"resizingX"));
}

TEST_F(CanvasDrags, GlissandoEdgeDraggedAcrossTheOtherFlipsDirectionAndHeldEdge)
{
    showOn(QStringLiteral("Glissando"));
    const TesselObjectPtr e = event(E1);
    // With just the lower frequency stored the band starts flat, both edges at 69.
    e->setValueForKey(TCValue(440.0), TCKey("frequency"));
    e->setValueForKey(TCValue(qint64(0)), TCKey("glissDir"));
    const auto lower = [&] { return TesselObject::fToMD(number(E1, "frequency")); };
    const auto range = [&] { return number(E1, "pitchRange"); };
    const auto direction = [&] { return e->valueForKey(u"glissDir").integerValue(); };

    canvas().beginGesture();
    canvas().beginRangeResize(true);
    // (delta in semitones, lower edge, band width, direction, held by the upper edge)
    const std::tuple<double, double, double, std::int64_t, bool> steps[] = {
        {3, 69, 3, 1, true}, // a flat event dragged open rises
        {-5, 67, 2, -1, false}, // crossed: the dragged edge is the lower one now, falling
        {-1, 66, 3, -1, false}, // the same visual edge keeps moving
        {5, 69, 2, 1, true}, // crossed back
    };
    // The other edge stays at 69 while the dragged one goes from 69 to 72, 67, 66 and 71. The
    // stored lower edge is the smaller of the two, the width is their distance, and the direction
    // is -1 while the dragged edge lies below 69.
    for (const auto &[delta, lo, width, dir, upper] : steps) {
        SCOPED_TRACE(delta);
        canvas().resizeEventRange({E1}, delta);
        EXPECT_NEAR(lower(), lo, 1e-9);
        EXPECT_NEAR(range(), width, 1e-9);
        EXPECT_EQ(direction(), dir);
        EXPECT_EQ(canvas().glissandoHeldEdge.value(E1), upper);
    }
    canvas().endGesture(QStringLiteral("Resize"));

    canvas().beginRangeResize(false);
    EXPECT_TRUE(canvas().glissandoHeldEdge.isEmpty());
}

TEST_F(CanvasDrags, GlissandoEdgesStayInsideTheEdgeRange)
{
    const auto &[lowest, highest] = TesselCanvas::glissandoEdgeRange();
    EXPECT_EQ(lowest, 1);
    EXPECT_NEAR(highest, TesselObject::fToMD(20000), 1e-12);
    EXPECT_NEAR(highest, 135.08, 0.01);

    const TesselObjectPtr e = make(QStringLiteral("G"));
    e->setValueForKey(TCValue(440.0), TCKey("frequency"));
    e->setValueForKey(TCValue(880.0), TCKey("frequencyB"));
    // The result tells which edge is held after the move, true for the upper one. It is no sign of
    // success: the silent event below returns the flag it was given. A delta of 1000 semitones is
    // far past the range, so the edge stops at its limit.
    EXPECT_TRUE(TesselCanvas::moveGlissandoEdge(*e, true, 1000));
    EXPECT_NEAR(TesselObject::fToMD(e->valueForKey(u"frequencyB").realValue()), highest, 1e-6);
    EXPECT_FALSE(TesselCanvas::moveGlissandoEdge(*e, false, -1000));
    EXPECT_NEAR(TesselObject::fToMD(e->valueForKey(u"frequency").realValue()), lowest, 1e-6);
    EXPECT_NEAR(e->valueForKey(u"pitchRange").realValue(), highest - lowest, 1e-6);

    // Without a usable frequency nothing moves and the held edge stays.
    const TesselObjectPtr silent = make(QStringLiteral("S"));
    // A frequency of 0 has no pitch to move from, as the note number is a logarithm.
    put(silent, "frequency", TCValue(0.0));
    EXPECT_TRUE(TesselCanvas::moveGlissandoEdge(*silent, true, 3));
    EXPECT_FALSE(TesselCanvas::moveGlissandoEdge(*silent, false, 3));
    EXPECT_FALSE(silent->hasValueForKey(u"pitchRange"));
}

TEST_F(CanvasDrags, AnnotationBoxHeightFollowsTheSecondValueDrag)
{
    const double defaultHeight = 3 * TesselEventFont::defaultFont().lineHeight() + 6;
    const TesselObjectPtr e = event(E1);
    // Without an active strip the default comes from the default font.
    canvas().resizeAnnotationHeight({E1}, 0);
    EXPECT_FALSE(e->hasValueForKey(u"annotationHeight")) << "no edited sequence";

    const auto [stripID, layerID] = showOn(QStringLiteral("Annotation"));
    // On an Annotation layer the range drag changes the box height and not a pitch range. No
    // height is stored yet, so the drag starts from the layer's default.
    canvas().resizeEventRange({E1}, 4);
    EXPECT_DOUBLE_EQ(number(E1, "annotationHeight"), canvas().defaultAnnotationHeight(stripID, layerID) + 4);
    canvas().resizeEventRange({E1}, -1000);
    EXPECT_DOUBLE_EQ(number(E1, "annotationHeight"), 10);
    EXPECT_FALSE(e->hasValueForKey(u"pitchRange"));
    EXPECT_GE(defaultHeight, 10);
}

} // namespace

namespace {

// Whatever the canvas keeps of its cards between drag steps, after each step they must equal cards
// made afresh from the sequence, and the length must equal the latest end.
TEST_F(CanvasDrags, DragStepsPatchTheCardsAndKeepTheLengthAtTheLatestEnd)
{
    showOn(QStringLiteral("Volume"));
    TesselCanvas &c = canvas();
    ASSERT_EQ(c.events().size(), 3);
    c.beginGesture();
    struct Step
    {
        QString id;
        double delta;
        double length;
    };
    // E3 ends the sequence at 5: moving it moves the length; moving the others leaves it.
    const Step steps[] = {{E1, 0.5, 5}, {QStringLiteral("E3"), 1, 6}, {E1, -0.5, 6}, {QStringLiteral("E3"), -2, 4},
        {QStringLiteral("E2"), 0.25, 4}};
    // E3's end goes from 5 to 6 to 4, and the length follows it down as well as up.
    for (const Step &step : steps) {
        c.move({step.id}, step.delta, 1);
        const ContainerEvents cards = c.events();
        EXPECT_EQ(cards, c.containerEvents(sequence, QStringLiteral("volume"))) << step.id.toStdString();
        EXPECT_DOUBLE_EQ(sequence->valueForKey(u"duration").realValue(), step.length) << step.id.toStdString();
    }
    // An edit of another kind between two steps makes every card again.
    event(QStringLiteral("E2"))->setValueForKey(TCValue(-55.0), TCKey("volume"));
    // The direct write to E2 above is not part of the drag. Patching just E1's card here would
    // leave E2's card, at index 1, with its old volume.
    c.move({E1}, 0.1, 0);
    EXPECT_EQ(c.events(), c.containerEvents(sequence, QStringLiteral("volume")));
    EXPECT_DOUBLE_EQ(c.events()[1].value, -55);
    c.endGesture(QStringLiteral("Move"));
}

} // namespace
