/*
 * Runs the functions that set, copy, map or remove event parameters, then checks both the changed
 * objects and the messages reported. The usual path is to build a small sequence in memory, run a
 * function by name and read values back from the same objects, because the edits happen in place
 * and the output is the source itself. Refused input appears in the context's errors, while
 * skipped or ignored items appear as notices and leave the run usable. Tests that need unedited
 * events therefore build a new sequence first.
 */
#include "Support/TesselFunctionRunner.h"

#include <TesselPlugins/Conventions/TesselFunctionSupport.h>

#include <TesselCore/ObjectModel/TOValueReading.h>

#include <gtest/gtest.h>

namespace {

TesselObjectPtr threeVolumes()
{
    // The repeated -6 matters to ColourByKey: three events but two distinct values, with the
    // lowest in the middle so that sorting shows.
    return TesselMakeSequence({{0, 1, {{"volume", -6.0}}}, {1, 1, {{"volume", -12.0}}}, {2, 1, {{"volume", -6.0}}}});
}

} // namespace

TEST(TesselPluginsParameterEdits, SetParameterChildrenOrWholeTree)
{
    // The flag decides whether the sequence itself is written too. Its children get the value
    // either way.
    for (const bool recursive : {false, true}) {
        // Built anew in each pass, since a pan left on the sequence by one pass would spoil the
        // check in the other.
        const TesselObjectPtr source = threeVolumes();
        const auto run = TesselRunFunction(
            "SetParameter", {{"key", "pan"}, {"value", "-6"}, {"recursive", recursive}}, {{"source", source}});
        ASSERT_EQ(run.output, source);
        for (const TesselObjectPtr &child : source->subObjects())
            EXPECT_EQ(child->valueForKey(u"pan"), TCValue("-6"));
        EXPECT_EQ(source->hasValueForKey(u"pan"), recursive);
    }
    const auto none = TesselRunFunction("SetParameter", {{"key", ""}}, {{"source", threeVolumes()}});
    EXPECT_EQ(none.context->errors, QStringList{"SetParameter: no parameter chosen"});
    EXPECT_FALSE(none.output);
}

// Four functions share the refusal of these keys, each under its own name in the message.
// RemoveParameter words it differently, as a required parameter.
TEST(TesselPluginsParameterEdits, StructuralKeysAreRefused)
{
    for (const char *key :
        {"id", "type", "subObjects", "superObject", "dictionary", "object", "isFolded", "xmlDictionary", "_sourceID"}) {
        // One sequence serves all four runs for a key, which works because a refused run is
        // expected to change nothing.
        const TesselObjectPtr source = threeVolumes();
        // Read before the run so that the check after it can show that the id survived, which
        // matters most when the key is "id" itself.
        const QString id = TesselValueText(source->subObjects()[0]->valueForKey(u"id"));
        const auto set = TesselRunFunction("SetParameter", {{"key", key}, {"value", "x"}}, {{"source", source}});
        EXPECT_EQ(set.context->errors, QStringList{QStringLiteral("SetParameter: \"%1\" can't be set").arg(key)});
        EXPECT_FALSE(set.output);
        EXPECT_EQ(TesselValueText(source->subObjects()[0]->valueForKey(u"id")), id);
        const auto copy
            = TesselRunFunction("CopyValues", {{"sourceKey", "volume"}, {"targetKey", key}}, {{"source", source}});
        EXPECT_EQ(copy.context->errors, QStringList{QStringLiteral("CopyValues: \"%1\" can't be set").arg(key)});
        const auto map
            = TesselRunFunction("MapValues", {{"sourceKey", "volume"}, {"targetKey", key}}, {{"source", source}});
        EXPECT_EQ(map.context->errors, QStringList{QStringLiteral("MapValues: \"%1\" can't be set").arg(key)});
        const auto remove = TesselRunFunction("RemoveParameter", {{"key", key}}, {{"source", source}});
        EXPECT_EQ(remove.context->errors,
            QStringList{
                QStringLiteral("RemoveParameter: \"%1\" is a required parameter and can't be removed.").arg(key)});
    }
}

// The text becomes an integer only if the whole of it, without surrounding spaces, is a number: "
// 12 " gives 12, while "12a" stays text instead of being cut to 12.
TEST(TesselPluginsParameterEdits, SetCSInstrWholeTextIntegerRule)
{
    struct Case
    {
        const char *text;
        TCValue expected;
    };
    for (const Case &c : {Case{" 12 ", TCValue(12)}, Case{"12a", TCValue("12a")}, Case{"lead", TCValue("lead")}}) {
        const TesselObjectPtr source = threeVolumes();
        const auto run = TesselRunFunction("SetCSInstr", {{"value", c.text}}, {{"source", source}});
        ASSERT_EQ(run.output, source);
        EXPECT_EQ(source->valueForKey(u"csoundInstrument"), c.expected) << c.text;
        // The instrument goes to the sequence and down to its last child alike.
        EXPECT_EQ(source->subObjects()[2]->valueForKey(u"csoundInstrument"), c.expected);
    }
    // Nothing is left once the spaces are trimmed, so this counts as no instrument and not as
    // blank text.
    const auto empty = TesselRunFunction("SetCSInstr", {{"value", "  "}}, {{"source", threeVolumes()}});
    EXPECT_EQ(empty.context->errors, QStringList{"SetCSInstr: no instrument given"});
}

TEST(TesselPluginsParameterEdits, CopyMapAndRemove)
{
    TesselObjectPtr source = TesselMakeSequence({{0, 1, {}}, {2, 0.5, {}}});
    // No event is given an "end"; it follows from start plus duration, 0 + 1 = 1 and 2 + 0.5 =
    // 2.5, and can still be copied like a stored value.
    TesselRunFunction("CopyValues", {{"sourceKey", "end"}, {"targetKey", "release"}}, {{"source", source}});
    EXPECT_EQ(TesselChildReals(source, "release"), (std::vector<double>{1, 2.5}));

    // One level inside the source range, one above it, and one that is text although it reads as a
    // number.
    source = TesselMakeSequence({{0, 1, {{"level", 0.25}}}, {1, 1, {{"level", 1.5}}}, {2, 1, {{"level", "0.5"}}}});
    const auto map = TesselRunFunction("MapValues",
        {{"sourceKey", "level"}, {"targetKey", "amount"}, {"targetMin", 100}, {"targetMax", 0}}, {{"source", source}});
    // The source range defaults to 0 to 1 and the target range runs downwards: 100 + 0.25 * (0 -
    // 100) = 75.
    EXPECT_DOUBLE_EQ(TOReadReal(source->subObjects()[0]->valueForKey(u"amount")), 75);
    // 1.5 is held at the upper end of the source range and gives 0. Without that limit it would
    // give -50.
    EXPECT_DOUBLE_EQ(TOReadReal(source->subObjects()[1]->valueForKey(u"amount")), 0);
    EXPECT_FALSE(source->subObjects()[2]->hasValueForKey(u"amount"));
    // The source itself has no "level" either (recursive by default).
    EXPECT_EQ(map.context->notices, QStringList{"MapValues: skipped 2 event(s) with a non-numeric \"level\""});
    // From Min stays at its default of 0, so setting the maximum to 0 leaves a range of zero
    // width, which can't be divided by.
    const auto equal = TesselRunFunction(
        "MapValues", {{"sourceKey", "level"}, {"targetKey", "amount"}, {"sourceMax", 0}}, {{"source", source}});
    EXPECT_EQ(equal.context->errors, QStringList{"MapValues: \"From Min\" and \"From Max\" can't be equal"});

    source = threeVolumes();
    const auto start = TesselRunFunction("RemoveParameter", {{"key", "start"}}, {{"source", source}});
    EXPECT_EQ(
        start.context->errors, QStringList{"RemoveParameter: \"start\" is a required parameter and can't be removed."});
    // The refused removal of "start" left the sequence usable, so the same one serves here.
    TesselRunFunction("RemoveParameter", {{"key", "volume"}}, {{"source", source}});
    for (const TesselObjectPtr &child : source->subObjects())
        EXPECT_FALSE(child->hasValueForKey(u"volume"));
}

TEST(TesselPluginsParameterEdits, ColourByKey)
{
    const TesselObjectPtr source = threeVolumes();
    const auto run = TesselRunFunction("ColourByKey", {{"key", "volume"}}, {{"source", source}});
    ASSERT_EQ(run.output, source);
    // The children are also reordered by value, so the indices below follow the sorted order and
    // not the order of creation.
    EXPECT_EQ(TesselChildReals(source, "volume"), (std::vector<double>{-12, -6, -6}));
    // Hues are spread over the distinct values, not the events. With two values they are 0 and
    // 1/3, so -12 is red and both -6 events are green. D9 is 0.85 * 255 rounded.
    EXPECT_EQ(source->subObjects()[0]->valueForKey(u"colour"), TCValue("D90000"));
    EXPECT_EQ(source->subObjects()[1]->valueForKey(u"colour"), TCValue("00D900"));
    EXPECT_EQ(source->subObjects()[2]->valueForKey(u"colour"), TCValue("00D900"));

    // 1 and 1.0 are one value.
    const TesselObjectPtr mixed = TesselMakeSequence({{0, 1, {{"rank", 1}}}, {1, 1, {{"rank", 1.0}}}});
    TesselRunFunction("ColourByKey", {{"key", "rank"}}, {{"source", mixed}});
    // Red is the first hue. Counted as two values, the second event would be green.
    EXPECT_EQ(mixed->subObjects()[1]->valueForKey(u"colour"), TCValue("D90000"));

    const auto none = TesselRunFunction("ColourByKey", {{"key", "rank"}}, {{"source", threeVolumes()}});
    // A key found on no child is only worth a notice, and the run still gives an output.
    EXPECT_EQ(none.context->notices, QStringList{"ColourByKey: no children carry that key"});
    EXPECT_TRUE(none.output);
}

TEST(TesselPluginsParameterEdits, MapDynamicExpr)
{
    struct Case
    {
        double volume;
        const char *marking;
    };
    const TesselObjectPtr source
        = TesselMakeSequence({{0, 1, {{"volume", -3.0}}}, {1, 1, {{"volume", -5.0}}}, {2, 1, {{"volume", -60.0}}}});
    const auto run = TesselRunFunction("MapDynamicExpr", {}, {{"source", source}});
    ASSERT_EQ(run.output, source);
    // Walks the children in step with the cases, so both lists must keep the same order.
    std::size_t i = 0;
    for (const Case &c : {Case{-3, "ffff"}, Case{-5, "fff"}, Case{-60, "ppppp"}})
        EXPECT_EQ(source->subObjects()[i++]->valueForKey(u"dynExpr"), TCValue(c.marking)) << c.volume;

    const TesselObjectPtr custom = TesselMakeSequence({{0, 1, {{"volume", -3.0}}}, {1, 1, {{"volume", -20.0}}}});
    const auto loud = TesselRunFunction(
        "MapDynamicExpr", {{"thresholds", "loud=-10 quiet"}, {"fallback", ""}}, {{"source", custom}});
    // Tokens are split at spaces. One without "=" is dropped with a notice and the valid ones
    // still apply.
    EXPECT_EQ(loud.context->notices, QStringList{"MapDynamicExpr: ignoring malformed token 'quiet'"});
    // -3 lies above the -10 threshold and gets its marking, while -20 lies below it.
    EXPECT_EQ(custom->subObjects()[0]->valueForKey(u"dynExpr"), TCValue("loud"));
    EXPECT_FALSE(custom->subObjects()[1]->hasValueForKey(u"dynExpr"));
    // The token that was only ignored above is now the sole one. With no threshold left, the
    // notice becomes an error.
    const auto bad = TesselRunFunction("MapDynamicExpr", {{"thresholds", "quiet"}}, {{"source", custom}});
    EXPECT_EQ(bad.context->errors, QStringList{"MapDynamicExpr: no valid marking=dB thresholds"});
    const auto missing = TesselRunFunction("MapDynamicExpr", {}, {});
    EXPECT_EQ(missing.context->errors, QStringList{"MapDynamicExpr: no source"});
}
