#include "TesselPlayback/TesselLevelMeter.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(LevelMeter, BallisticsOfPeakHoldAndRms)
{
    TesselLevelMeter meter(-60, 200.0 / 17.0, 1.5, 0.3, 0.005, 0);
    EXPECT_EQ(meter.peakDB(), -60);
    EXPECT_EQ(meter.rmsDB(), -60);
    EXPECT_NEAR(meter.settleTime(), 6.6, 1e-12);

    meter.process(1, 1, 1, 1);
    EXPECT_NEAR(meter.peakDB(), 0, 1e-9);
    meter.process(0, 0, 1, 2);
    EXPECT_NEAR(meter.peakDB(), -11.7647, 1e-3);
    EXPECT_NEAR(meter.peakHoldDB(), 0, 1e-12);
    meter.process(0, 0, 1, 3);
    EXPECT_NEAR(meter.peakHoldDB(), -11.7647, 1e-3);
    meter.process(0, 0, 0, 4);
    EXPECT_NEAR(meter.peakHoldDB(), -11.7647, 1e-3);

    meter.reset(5);
    EXPECT_EQ(meter.peakDB(), -60);
    EXPECT_NEAR(meter.maxRecordedDB(), 0, 1e-12);
    meter.clearMaxRecorded();
    EXPECT_EQ(meter.maxRecordedDB(), -60);

    // The attack covers 1 − 1/e of the way in one time constant.
    TesselLevelMeter attack(-60, 200.0 / 17.0, 1.5, 0.3, 0.005, 0);
    attack.process(1, 0, 0.005, 0.005);
    EXPECT_NEAR(std::pow(10, attack.peakDB() / 20), 1 - std::exp(-1.0), 1e-3);

    // RMS after one time constant of a full-scale mean square.
    TesselLevelMeter rms(-60, 200.0 / 17.0, 1.5, 0.3, 0.005, 0);
    rms.process(1, 1, 0.3, 0.3);
    EXPECT_NEAR(std::pow(10, rms.rmsDB() / 10), 1 - std::exp(-1.0), 1e-9);
}

TEST(LevelMeter, ExtrapolationBetweenBlocks)
{
    // Rising: blocks 4 ms apart, interpolated over that interval.
    TesselLevelMeter rising(-60, 200.0 / 17.0, 1.5, 0.3, 0, 0);
    rising.process(0.5, 0, 0.004, 10.000);
    rising.process(1.0, 0, 0.004, 10.004);
    EXPECT_NEAR(rising.extrapolatedPeakDB(10.003), 20 * std::log10(0.5), 1e-9);
    EXPECT_NEAR(rising.extrapolatedPeakDB(10.006), 20 * std::log10(0.75), 1e-6);
    EXPECT_NEAR(rising.extrapolatedPeakDB(11), 0, 1e-9);

    // Rising with a longer interval: the window is 8 ms.
    TesselLevelMeter slow(-60, 200.0 / 17.0, 1.5, 0.3, 0, 0);
    slow.process(0.5, 0, 0.02, 1.00);
    slow.process(1.0, 0, 0.02, 1.02);
    EXPECT_NEAR(slow.extrapolatedPeakDB(1.024), 20 * std::log10(0.75), 1e-6);

    // Falling: the current peak decays at the fixed rate, never before its block.
    TesselLevelMeter falling(-60, 200.0 / 17.0, 1.5, 0.3, 0, 0);
    falling.process(1.0, 0, 0.01, 1.00);
    falling.process(0.0, 0, 0.01, 1.01);
    const double atBlock = falling.peakDB();
    EXPECT_NEAR(falling.extrapolatedPeakDB(1.0), atBlock, 1e-12);
    EXPECT_NEAR(falling.extrapolatedPeakDB(1.51), atBlock - 0.5 * 200.0 / 17.0, 1e-9);
    // The held peak: 1 s of hold left, then the same fall.
    EXPECT_NEAR(falling.extrapolatedPeakHoldDB(2.50), 0, 1e-9);
    EXPECT_NEAR(falling.extrapolatedPeakHoldDB(3.50), -200.0 / 17.0, 1e-9);
}
