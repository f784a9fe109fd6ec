/*
 * Runs BirdsEyeFit::valueWindow over a table of event lists and compares both ends of the window.
 * Values that differ get a tenth of their spread on each side: 2 and 4 give a margin of 0.2, so
 * 1.8…4.2. Equal values get the fallback span centred on them, with no margin: 5 with a fallback
 * of 10 gives 0…10.
 */
#include <TesselApp/Strips/BirdsEyeFit.h>

#include <gtest/gtest.h>

TEST(BirdsEyeFit, ValueWindowFitsEveryEventWithATenthOnEachSide)
{
    const auto event = [](double value, std::optional<double> second = std::nullopt) {
        ContainerEvent made;
        made.value = value;
        made.secondValue = second;
        return made;
    };
    struct Case
    {
        const char *what;
        QList<ContainerEvent> events;
        double fallback;
        std::optional<std::pair<double, double>> expected;
    };
    const Case cases[] = {
        {"one value: the fallback span around it", {event(5)}, 10, std::pair(0.0, 10.0)},
        {"0 and 100", {event(0), event(100)}, 10, std::pair(-10.0, 110.0)},
        {"a range event", {event(2, 4)}, 10, std::pair(1.8, 4.2)},
        {"a second value below the first", {event(4, 2)}, 10, std::pair(1.8, 4.2)},
        {"equal values, no fallback: the 1e-9 floor", {event(3), event(3)}, 0, std::pair(3 - 5e-10, 3 + 5e-10)},
        {"a negative fallback is floored too", {event(3)}, -4, std::pair(3 - 5e-10, 3 + 5e-10)},
        {"no events", {}, 10, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto window = BirdsEyeFit::valueWindow(c.events, c.fallback);
        ASSERT_EQ(window.has_value(), c.expected.has_value()) << c.what;
        // The assertion above has shown that both sides are empty here, so the row is done.
        if (!window)
            continue;
        EXPECT_NEAR(window->first, c.expected->first, 1e-12) << c.what;
        EXPECT_NEAR(window->second, c.expected->second, 1e-12) << c.what;
    }
}
