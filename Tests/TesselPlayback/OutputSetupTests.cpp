/*
 * Checks how a document's internal channels are laid out, routed to a device's outputs and stored.
 * Setups are values: withRouting() and resized() return changed copies, from which the device map,
 * the warnings and the stored form are then derived. The geometry tests place the channels of a
 * source along a line or round a ring. Channel numbers count from 1, but the device map holds
 * indexes from 0.
 */
#include "TesselPlayback/OutputSetup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Routing = QList<qint64>;

OutputSetup routed(qint64 channels, const Routing &routing)
{
    return OutputSetup(channels, false).withRouting(routing);
}

} // namespace

TEST(OutputSetup, DerivedValuesAndRoutingEdits)
{
    const OutputSetup standard = OutputSetup::standard();
    EXPECT_EQ(standard.channelCount(), 2);
    EXPECT_FALSE(standard.isRing());
    EXPECT_EQ(standard.middle(), 1.5);
    EXPECT_EQ(OutputSetup(0, true).channels, 1);

    // A routing that sends channels to their own numbers is stored as none. Short lists are filled
    // up with the channel's own number, and so are entries below 1: {0, -1, 1} becomes {1, 2, 1}.
    EXPECT_EQ(OutputSetup(3, false).withRouting({1, 2, 3}).routing, std::nullopt);
    EXPECT_EQ(OutputSetup(3, false).withRouting({2}).routing, (Routing{2, 2, 3}));
    EXPECT_EQ(OutputSetup(3, false).withRouting({0, -1, 1}).routing, (Routing{1, 2, 1}));

    const OutputSetup swapped = routed(2, {2, 1});
    // Added channels go straight to their own number, while a cut keeps the remaining entries as
    // they are, even an output above the new count.
    EXPECT_EQ(swapped.resized(4).routing, (Routing{2, 1, 3, 4}));
    EXPECT_EQ(swapped.resized(1).routing, (Routing{2}));
    EXPECT_EQ(swapped.resized(2).output(1), 2);
    EXPECT_EQ(swapped.output(0), 0);
    EXPECT_EQ(swapped.output(3), 3);

    // Neighbours on the ring go up the even outputs and come back down the odd ones. Two channels
    // or an odd count give no such order.
    EXPECT_EQ(OutputSetup::pairsFrontToRear(8), (Routing{1, 2, 4, 6, 8, 7, 5, 3}));
    EXPECT_EQ(OutputSetup::pairsFrontToRear(6), (Routing{1, 2, 4, 6, 5, 3}));
    for (const qint64 n : {2, 5, 7})
        EXPECT_EQ(OutputSetup::pairsFrontToRear(n), std::nullopt) << n;
}

TEST(OutputSetup, DeviceChannelMapsAndWarnings)
{
    struct Case
    {
        OutputSetup setup;
        qint64 device;
        // Indexed by device output, with the internal channel it plays or -1 for silence. In {1,
        // 1, 2, 2} on four outputs, channel 2 replaces 1 and channel 4 replaces 3, which gives {1,
        // 3, -1, -1}. Outputs beyond the setup's own count take the index of the same position.
        std::vector<int> map;
        QStringList warnings;
    };
    const QString both1 = QStringLiteral(
        "Internal channels 1 and 2 both go to output channel 1; only internal channel 2 is heard there.");
    const QString both2 = QStringLiteral(
        "Internal channels 3 and 4 both go to output channel 2; only internal channel 4 is heard there.");
    const std::vector<Case> cases{
        {OutputSetup::standard(), 2, {0, 1}, {}},
        {OutputSetup::standard(), 6, {0, 1, 2, 3, 4, 5}, {}},
        {routed(4, {1, 1, 2, 2}), 4, {1, 3, -1, -1}, {both1, both2}},
        {routed(4, {1, 1, 2, 2}), 2, {1, -1},
            {QStringLiteral("The output device has 2 output channels. Internal channels 3, 4 are not heard."), both1,
                both2}},
        {OutputSetup(4, false), 2, {0, 1},
            {QStringLiteral("This document is set up for 4 internal channels; the output device has 2 output "
                            "channels. Internal channels 3\u20134 are not heard.")}},
        {OutputSetup(4, false), 3, {0, 1, 2},
            {QStringLiteral("This document is set up for 4 internal channels; the output device has 3 output "
                            "channels. Internal channel 4 is not heard.")}},
        {routed(3, {1, 5, 1}), 4, {2, -1, -1, 3},
            {QStringLiteral("The output device has 4 output channels. Internal channel 2 is not heard."),
                QStringLiteral("Internal channels 1 and 3 both go to output channel 1; only internal channel 3 is "
                               "heard there.")}},
        {routed(5, {1, 1, 2, 3, 1}), 5, {4, 2, 3, -1, -1},
            {QStringLiteral("Internal channels 1, 2 and 5 all go to output channel 1; only internal channel 5 is heard "
                            "there.")}},
        {OutputSetup::standard(), 0, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setup.toValue().debugDescription().toStdString() + " on " + std::to_string(c.device));
        EXPECT_EQ(c.setup.deviceChannelMap(c.device), c.map);
        EXPECT_EQ(c.setup.routingWarnings(c.device), c.warnings);
    }
}

TEST(OutputSetup, LineGeometry)
{
    const OutputSetup two = OutputSetup::standard();
    // A pair one step wide fits between channels 1 and 2 only when centred on 1.5, so a pan to 1
    // is held there and the second figure, -1, records the push towards the low end. NaN falls
    // back to the middle without a push.
    EXPECT_EQ(two.lineImage(2, 1, 1), (OutputSetup::LineImage{1.5, -1}));
    EXPECT_EQ(two.position(0, 2, 1.5, std::nullopt), 1.0);
    EXPECT_EQ(two.position(1, 2, 1.5, std::nullopt), 2.0);
    EXPECT_EQ(two.lineImage(2, std::nan(""), 1), (OutputSetup::LineImage{1.5, 0}));
    EXPECT_EQ(two.position(0, 1, 0.25, std::nullopt), 0.25);

    const OutputSetup line(4, false);
    EXPECT_EQ(line.defaultSpread(2), 1);
    EXPECT_EQ(line.defaultSpread(1), 0);
    // Eight source channels half a step apart go round four outputs exactly once: 8 × 0.5 = 4.
    EXPECT_EQ(OutputSetup(4, true).defaultSpread(8), 0.5);
    // A stereo source pushed to the last channel: the low channel fades all the way.
    EXPECT_EQ(line.lineImage(2, 4, 1), (OutputSetup::LineImage{3.5, 1}));
    EXPECT_EQ(line.balanceFade(0, 2, 4, 1.0), 1);
    EXPECT_EQ(line.balanceFade(1, 2, 4, 1.0), 0);
    EXPECT_EQ(line.balanceFade(1, 2, 1, 1.0), 1);
    // A ring has no end to push against, so the same pan fades nothing.
    EXPECT_EQ(OutputSetup(4, true).balanceFade(0, 2, 4, 1.0), 0);
}

TEST(OutputSetup, StoredFormAndItsChannelBound)
{
    const OutputSetup setup = routed(4, {2, 1, 3, 4});
    EXPECT_EQ(OutputSetup::fromValue(setup.toValue()), setup);

    TCDictionary plain;
    plain.insert(TCKey("channels"), TCValue(4LL));
    plain.insert(TCKey("ring"), TCValue(true));
    const std::optional<OutputSetup> read = OutputSetup::fromValue(TCValue(plain));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, OutputSetup(4, true));

    TCDictionary noRing;
    noRing.insert(TCKey("channels"), TCValue(4LL));
    // A missing "ring" rejects the whole value instead of falling back to a line.
    EXPECT_EQ(OutputSetup::fromValue(TCValue(noRing)), std::nullopt);
    TCDictionary realChannels = plain;
    // The count has to be stored as an integer; 4.0 is refused although it is a whole number.
    realChannels.insert(TCKey("channels"), TCValue(4.0));
    EXPECT_EQ(OutputSetup::fromValue(TCValue(realChannels)), std::nullopt);

    // A damaged count must not make every panned event mix a hundred thousand channels.
    TCDictionary huge = plain;
    huge.insert(TCKey("channels"), TCValue(100000LL));
    // A count that is too large is cut to the maximum and still read, so the document keeps its
    // setup. The constructor and resized() keep the same bound.
    EXPECT_EQ(OutputSetup::fromValue(TCValue(huge))->channels, OutputSetup::maximumChannels);
    EXPECT_EQ(OutputSetup(100000, false).channels, OutputSetup::maximumChannels);
    EXPECT_EQ(OutputSetup::standard().resized(100000).channelCount(), OutputSetup::maximumChannels);
    EXPECT_EQ(OutputSetup(-5, false).channels, 1);
}
