/*
 * Checks the limiter for progress reports with hand-fed times, with an injected clock and with the
 * real one, then checks that copies of a cancel flag act as one. The throttle remembers its last
 * report, so the steps of a scenario run in order on one object.
 */
#include <TesselCore/CancelFlag.h>
#include <TesselCore/ProgressThrottle.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace {

TEST(ProgressThrottle, ReportsNewPermilleValuesAtMostOncePerInterval)
{
    struct Step
    {
        // Compared as whole per mille: 0.5004 is 500.4 and gives 500 again, while 0.0625 is 62.5
        // and gives 63, the same as 0.063.
        double fraction;
        double time;
        // A refused step leaves no trace: 0.4 is refused at t + 0.04 and passes at t + 0.06,
        // counted from the report at t.
        bool reported;
    };
    const double t = 1000.0;
    const struct
    {
        const char *name;
        std::vector<Step> steps;
    } scenarios[] = {
        {"the same per mille never reports again", {{0.5, t, true}, {0.5, t + 10, false}, {0.5004, t + 20, false}}},
        {"1000 bypasses the interval, once",
            {{0.998, t, true}, {1.0, t + 0.01, true}, {1.0, t + 1, false}, {1.2, t + 2, false}}},
        {"within the interval nothing new reports",
            {{0.3, t, true}, {0.4, t + 0.04, false}, {0.4, t + 0.06, true}, {0.41, t + 0.07, false}}},
        {"out-of-range fractions clamp", {{-0.2, t, true}, {0.0, t + 1, false}, {1.7, t + 1.01, true}}},
        {"halves round away from zero", {{0.0625, t, true}, {0.063, t + 1, false}, {0.0624, t + 2, true}}},
        {"the first call always reports", {{0.0, -1e9, true}}},
        {"not a number is never reported",
            {{std::numeric_limits<double>::quiet_NaN(), t, false}, {0.1, t + 0.01, true}}},
        {"going backwards is a new value", {{0.6, t, true}, {0.2, t + 0.06, true}}},
    };
    for (const auto &scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        // New for each scenario, as a remembered report would spoil the rule that the first one
        // passes at any time.
        ProgressThrottle throttle(0.05);
        for (const Step &step : scenario.steps)
            EXPECT_EQ(throttle.shouldReport(step.fraction, step.time), step.reported)
                << step.fraction << " at " << step.time;
    }
}

TEST(ProgressThrottle, UsesTheInjectedClock)
{
    double now = 5.0;
    // The lambda reads the variable by reference, so adding to it moves the throttle's clock
    // without waiting.
    ProgressThrottle throttle(0.05, [&] { return now; });
    EXPECT_DOUBLE_EQ(throttle.interval(), 0.05);
    EXPECT_TRUE(throttle.shouldReport(0.1));
    now += 0.01;
    EXPECT_FALSE(throttle.shouldReport(0.2));
    now += 0.05;
    EXPECT_TRUE(throttle.shouldReport(0.2));

    // The default clock is the monotonic uptime.
    ProgressThrottle uptime;
    const double before = ProgressThrottle::uptime();
    EXPECT_TRUE(uptime.shouldReport(0.5));
    // Must outlast the default interval, or the second report would be refused.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_GE(ProgressThrottle::uptime() - before, 0.06);
    EXPECT_TRUE(uptime.shouldReport(0.6));
}

TEST(CancelFlag, CopiesShareOneFlagAcrossThreads)
{
    CancelFlag flag;
    EXPECT_FALSE(flag.isCancelled());
    const CancelFlag handlerCopy = flag;

    std::atomic<bool> started = false;
    std::atomic<long> iterations = 0;
    // The flag is captured by value, so the worker polls its own copy. The atomics are captured by
    // reference, which the join below keeps valid.
    std::thread worker([flag, &started, &iterations] {
        started = true;
        while (!flag.isCancelled())
            ++iterations;
    });
    while (!started)
        std::this_thread::yield();
    handlerCopy.cancel();
    worker.join(); // would hang if the worker's copy never saw the cancel
    EXPECT_TRUE(flag.isCancelled());
    handlerCopy.cancel();
    EXPECT_TRUE(handlerCopy.isCancelled());
    EXPECT_FALSE(CancelFlag().isCancelled()) << "a new flag is a different flag";
}

} // namespace
