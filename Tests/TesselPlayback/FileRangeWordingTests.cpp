/*
 * Checks two helpers against fixed inputs: one words how far a play range leaves its file, the
 * other pairs two number arrays from a dictionary into automation points. Both give an empty
 * optional when there is nothing to report or the arrays cannot be paired.
 */
#include "TesselPlayback/FileRangeWording.h"
#include "TesselPlayback/TesselAutomationPoint.h"

#include <gtest/gtest.h>

TEST(FileRangeWording, RangesThatLeaveTheFile)
{
    struct Case
    {
        double from, to, duration;
        // Empty where no report is due: the range fits within the tolerance, has no length or runs
        // backwards, or the file's duration is 0.
        std::optional<FileRangeWording::Report> expected;
    };
    const QString file = QStringLiteral(" of \"take.wav\" (12.00s).");
    const std::vector<Case> cases{
        {-1.5, 4, 12, FileRangeWording::Report{QStringLiteral("1.50s before the start") + file, false}},
        {-1, 14, 12,
            FileRangeWording::Report{QStringLiteral("1.00s before the start and 2.00s past the end") + file, false}},
        {13, 15, 12, FileRangeWording::Report{QStringLiteral("entirely past the end") + file, true}},
        {12, 15, 12, FileRangeWording::Report{QStringLiteral("entirely past the end") + file, true}},
        // Starting within the tolerance before the end: nothing of the file is left to play.
        {11.9995, 15, 12, FileRangeWording::Report{QStringLiteral("entirely past the end") + file, true}},
        {-3, -1, 12, FileRangeWording::Report{QStringLiteral("entirely before the start") + file, false}},
        {0, 12.0005, 12, std::nullopt},
        {2, 1, 12, std::nullopt},
        {2, 2, 12, std::nullopt},
        {0, 5, 0, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        // The tolerance is 0.001 s, so an end at 12.0005 in a 12 s file overshoots by 0.0005 and
        // passes. The report's flag is true only in the rows that start past the end or within the
        // tolerance of it.
        EXPECT_EQ(FileRangeWording::report(c.from, c.to, c.duration, QStringLiteral("take.wav"), 0.001), c.expected);
    }
}

TEST(AutomationPoints, PairsOfEqualNonEmptyNumberArrays)
{
    const auto array = [](std::initializer_list<TCValue> list) {
        TCArray a;
        for (const TCValue &v : list)
            a.append(v);
        return TCValue(std::move(a));
    };
    // An argument left out leaves its key out of the dictionary, which keeps a missing array
    // distinct from an empty one.
    const auto points = [&](std::optional<TCValue> offsets, std::optional<TCValue> values) {
        TCDictionary d;
        if (offsets)
            d.insert(TCKey("ctlValueOffsets"), *offsets);
        if (values)
            d.insert(TCKey("ctlValuePoints"), *values);
        return tesselAutomationPoints(d, QStringLiteral("ctlValue"));
    };
    using Points = std::vector<TesselAutomationPoint>;
    EXPECT_EQ(points(array({TCValue(0.0), TCValue(0.5), TCValue(1LL)}),
                  array({TCValue(10LL), TCValue(64LL), TCValue(127LL)})),
        (Points{{0, 10}, {0.5, 64}, {1, 127}}));
    // Points keep the order of the arrays; offsets that run backwards are not sorted.
    EXPECT_EQ(
        points(array({TCValue(1LL), TCValue(0LL)}), array({TCValue(5LL), TCValue(6LL)})), (Points{{1, 5}, {0, 6}}));
    EXPECT_EQ(points(array({}), array({})), std::nullopt);
    // Three offsets against two values give no points at all, not the two that would pair up.
    EXPECT_EQ(
        points(array({TCValue(0LL), TCValue(1LL), TCValue(2LL)}), array({TCValue(1LL), TCValue(2LL)})), std::nullopt);
    EXPECT_EQ(points(array({TCValue(0LL)}), std::nullopt), std::nullopt);
    // One value that is not a number is enough to refuse the pair of arrays.
    EXPECT_EQ(points(array({TCValue(0LL)}), array({TCValue(QStringLiteral("x"))})), std::nullopt);
}
