/*
 * Runs the registered functions FixGlissandoStartPoints, FixGlissandoEndPoints and FilterGlissandi
 * on short sequences built in memory and reads the pitches and starts back. The two end-joining
 * functions change their source in place and return that same object, so their tests compare
 * pointers and then inspect the sequence they passed in. The filter is judged by its output, where
 * an event's start tells which one survived.
 */
#include "Support/TesselFunctionRunner.h"

#include <TesselCore/ObjectModel/TOValueReading.h>

#include <gtest/gtest.h>

#include <string_view>

namespace {

TesselObjectPtr pair(double firstEnd)
{
    const TesselObjectPtr source
        = TesselMakeSequence({{0, firstEnd, {{"frequency", 200.0}}}, {1, 1, {{"frequency", 500.0}}}}, "gl");
    source->subObjects()[0]->setValueForKey(300.0, TCKey("frequencyB"));
    return source;
}

double value(const TesselObjectPtr &object, const char16_t *key)
{
    return TOReadReal(object->valueForKey(key));
}

} // namespace

TEST(TesselPluginsGlissando, FixStartAndEndPoints)
{
    const TesselObjectPtr starts = pair(1.0);
    // The test never sets glissDir, so the 1 has to be derived from the rise from 200 to 300 Hz.
    ASSERT_EQ(TOReadInteger(starts->subObjects()[0]->valueForKey(u"glissDir")), 1);
    EXPECT_EQ(TesselRunFunction("FixGlissandoStartPoints", {}, {{"source", starts}}).output, starts);
    const TesselObjectPtr second = starts->subObjects()[1];
    // The second event now starts at the 300 Hz where the first ends and keeps its own end of 500
    // Hz, so it rises and its glissDir must have followed to 1.
    EXPECT_DOUBLE_EQ(value(second, u"frequency"), 300);
    EXPECT_DOUBLE_EQ(value(second, u"frequencyB"), 500);
    EXPECT_EQ(TOReadInteger(second->valueForKey(u"glissDir")), 1);

    // Half a millisecond of overlap still passes as legato, while the 0.1 s used below is refused.
    const TesselObjectPtr ends = pair(1.0005);
    EXPECT_EQ(TesselRunFunction("FixGlissandoEndPoints", {}, {{"source", ends}}).output, ends);
    const TesselObjectPtr first = ends->subObjects()[0];
    EXPECT_DOUBLE_EQ(value(first, u"frequency"), 200);
    EXPECT_DOUBLE_EQ(value(first, u"frequencyB"), 500);

    for (const char *function : {"FixGlissandoStartPoints", "FixGlissandoEndPoints"}) {
        const TesselObjectPtr overlapping = pair(1.1);
        const auto run = TesselRunFunction(function, {}, {{"source", overlapping}});
        EXPECT_FALSE(run.output);
        // The refusal is a notice and not an error, and it comes with no output.
        EXPECT_EQ(run.context->notices,
            QStringList{QString::fromUtf8("%1: the sequence is not legato \u2014 run Legato first.").arg(function)});
        // A lone event has no neighbour to join, so it comes back as it was.
        const TesselObjectPtr single = TesselMakeSequence({{0, 1, {{"frequency", 200.0}}}});
        EXPECT_EQ(TesselRunFunction(function, {}, {{"source", single}}).output, single);
        EXPECT_DOUBLE_EQ(value(single->subObjects()[0], u"frequency"), 200);
    }
}

TEST(TesselPluginsGlissando, FilterByDirection)
{
    // By start time, event 0 rises from 200 to 300 Hz, event 1 falls from 400 to 250 and event 2
    // stays at 300. Each run gets a new sequence, so no run sees what another did to its source.
    const auto make = [] {
        const TesselObjectPtr source = TesselMakeSequence(
            {{0, 1, {{"frequency", 200.0}}}, {1, 1, {{"frequency", 400.0}}}, {2, 1, {{"frequency", 300.0}}}}, "gl");
        source->subObjects()[0]->setValueForKey(300.0, TCKey("frequencyB"));
        source->subObjects()[1]->setValueForKey(250.0, TCKey("frequencyB"));
        return source;
    };
    // With no parameters given, all three directions are kept.
    const auto all = TesselRunFunction("FilterGlissandi", {}, {{"source", make()}});
    ASSERT_TRUE(all.output);
    EXPECT_EQ(all.output->subObjectsCount(), 3u);
    EXPECT_EQ(all.output->valueForKey(u"name"), TCValue("gl_FltrGlss"));
    const auto steady
        = TesselRunFunction("FilterGlissandi", {{"keepRising", false}, {"keepFalling", false}}, {{"source", make()}});
    ASSERT_EQ(steady.output->subObjectsCount(), 1u);
    EXPECT_DOUBLE_EQ(value(steady.output->subObjects()[0], u"start"), 2);
    const auto falling
        = TesselRunFunction("FilterGlissandi", {{"keepRising", false}, {"keepSteady", false}}, {{"source", make()}});
    ASSERT_EQ(falling.output->subObjectsCount(), 1u);
    EXPECT_DOUBLE_EQ(value(falling.output->subObjects()[0], u"start"), 1);
}

TEST(TesselPluginsGlissando, AnEventWithoutASecondFrequencyHoldsItsOwn)
{
    // Flat events stored with "frequency" only: the end points join each to the next one's pitch
    // from its own, the start points keep each where the one before ends.
    for (const char *function : {"FixGlissandoEndPoints", "FixGlissandoStartPoints"}) {
        SCOPED_TRACE(function);
        const TesselObjectPtr flat = TesselMakeSequence(
            {{0, 1, {{"frequency", 200.0}}}, {1, 1, {{"frequency", 300.0}}}, {2, 1, {{"frequency", 400.0}}}}, "flat");
        // Removing the key guarantees that there is no stored end pitch, so the functions have to
        // fall back on frequency.
        for (const TesselObjectPtr &event : flat->subObjects())
            event->removeObjectForKey(TCKey("frequencyB"));
        EXPECT_EQ(TesselRunFunction(function, {}, {{"source", flat}}).output, flat);
        const TesselObjectList &events = flat->subObjects();
        const bool ends = std::string_view(function) == "FixGlissandoEndPoints";
        EXPECT_DOUBLE_EQ(value(events[0], u"frequency"), 200);
        // Joining end points leaves event 1 starting at its own 300 Hz and ending at the next
        // one's 400. Joining start points begins it at 200, where event 0 holds, and lets it end
        // on the 300 it had before.
        EXPECT_DOUBLE_EQ(value(events[1], u"frequency"), ends ? 300 : 200);
        EXPECT_DOUBLE_EQ(value(events[ends ? 0 : 1], u"frequencyB"), 300);
        EXPECT_DOUBLE_EQ(value(events[1], u"frequencyB"), ends ? 400 : 300);
    }
}
