/*
 * Checks the clock's arithmetic on plain state values, where wall-clock times are passed in and
 * results are predictable, and then on the running clock that holds such a state. A position is
 * the counted frames divided by the sample rate, plus an offset; a seek changes the offset, not
 * the count. The second test runs begin, advance, seek and end in order and then gives begin some
 * rates it has to refuse.
 */
#include "TesselPlayback/TesselTransportClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(TransportClock, StateArithmetic)
{
    TesselClockState fresh(0, 0, 0);
    EXPECT_EQ(fresh.sampleRate, 1);
    EXPECT_EQ(fresh.playheadTime(), 0);
    EXPECT_EQ(fresh.interpolatedTime(100), 0);

    // Pre-roll: 44100 frames counted, seek to 5 with 0.1 s.
    TesselClockState state(44100, 0, 44100);
    // The offset becomes 5 - 0.1 - 44100 / 44100 = 3.9, so the clock stands at 4.9 while the
    // playhead is held at 5 until the pre-roll has passed.
    state.seek(5, 0.1);
    EXPECT_DOUBLE_EQ(state.timeOffset, 3.9);
    EXPECT_DOUBLE_EQ(state.currentTime(), 4.9);
    EXPECT_EQ(state.playheadTime(), 5);
    state.advance(4410, 10);
    EXPECT_DOUBLE_EQ(state.currentTime(), 5.0);
    // A negative frame count is ignored, so the count cannot shrink.
    state.advance(-5, 11);
    EXPECT_EQ(state.renderedSampleCount, 44100 + 4410);

    TesselClockState negative(48000, 0, 0);
    negative.seek(2, -1);
    EXPECT_EQ(negative.currentTime(), 2);

    // Interpolation never runs backwards and has no upper bound.
    TesselClockState moving(48000, 0, 48000);
    // Zero frames still record the wall clock 100, so at 1100 the time is 1 + (1100 - 100) = 1001.
    moving.advance(0, 100);
    EXPECT_EQ(moving.interpolatedTime(99), 1);
    EXPECT_EQ(moving.interpolatedTime(1100), 1001);

    TesselClockState rounding(48000, 0, 0);
    // 1.00001 s is 48000.48 samples and rounds down; exact halves round away from zero.
    EXPECT_EQ(rounding.engineSampleTime(1.00001), 48000);
    EXPECT_EQ(rounding.engineSampleTime(0.5 / 48000), 1);
    EXPECT_EQ(rounding.engineSampleTime(-0.5 / 48000), -1);
    EXPECT_EQ(rounding.engineSampleTime(1.5 / 48000), 2);
}

TEST(TransportClock, BeginResetsAndRefusesUnusableRates)
{
    TesselTransportClock clock(0);
    EXPECT_EQ(clock.sampleRate(), 1);
    ASSERT_TRUE(clock.begin(0, 48000));
    EXPECT_TRUE(clock.isRunning());
    EXPECT_EQ(clock.currentTime(), 0);
    EXPECT_EQ(clock.playheadTime(), 0);
    EXPECT_EQ(clock.interpolatedCurrentTime(), 0);
    clock.advance(48000, TesselTransportClock::wallClockNow());
    // One second has been counted, so the offset becomes 3 - 1 = 2.
    clock.seek(3, 0);
    EXPECT_EQ(clock.currentTime(), 3);
    clock.end();
    EXPECT_FALSE(clock.isRunning());
    EXPECT_EQ(clock.currentTime(), 3);

    // A refused begin still replaces the state: the count is cleared, the start time 2 becomes the
    // offset and the rate falls back to 1.
    for (const double rate :
        {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        TesselError error;
        EXPECT_FALSE(clock.begin(2, rate, &error)) << rate;
        EXPECT_EQ(error.domain(), TesselTransportClock::errorDomain);
        EXPECT_EQ(error.code(), TesselTransportClock::couldNotCreateFormat);
        const TesselClockState state = clock.state();
        EXPECT_EQ(state.renderedSampleCount, 0);
        EXPECT_EQ(state.timeOffset, 2);
        EXPECT_EQ(state.sampleRate, 1);
        EXPECT_FALSE(state.lastAdvanceWallClock);
        EXPECT_EQ(state.startFloor, -std::numeric_limits<double>::infinity());
        EXPECT_FALSE(clock.isRunning());
    }
}
