#pragma once

#include <QtCore/QtGlobal>

#include <limits>
#include <optional>

/// The arithmetic of the transport clock: transport seconds from a count of rendered frames.
/// T = timeOffset + renderedSampleCount / sampleRate.
struct TesselClockState
{
    /// Frames per second; never below 1, so the divisions never divide by less.
    double sampleRate = 1;
    /// Frames rendered since the last begin; only grows.
    qint64 renderedSampleCount = 0;
    /// Transport time at which the count was 0.
    double timeOffset = 0;
    /// Wall-clock seconds of the last counted block; absent until the first block after begin.
    std::optional<double> lastAdvanceWallClock;
    /// The time last sought to; negative infinity until the first seek.
    double startFloor = -std::numeric_limits<double>::infinity();

    TesselClockState() = default;
    TesselClockState(double sampleRate, double timeOffset, qint64 renderedSampleCount);

    /// 1 for any rate at or below 1, and for rates that are not finite.
    static double clampedRate(double rate)
    {
        return rate > 1 && rate < std::numeric_limits<double>::infinity() ? rate : 1;
    }

    double currentTime() const;
    double playheadTime() const;
    /// The playhead extrapolated by the wall clock since the last block; never behind T or the floor.
    double interpolatedTime(double now) const;
    /// Puts transport time `time` − max(0, preRoll) at the current count; the floor becomes `time`.
    void seek(double time, double preRoll);
    void advance(qint64 frames, double wallClockNow);
    /// The frame position at which the engine renders `time`, halves rounded away from zero.
    qint64 engineSampleTime(double time) const;

    friend bool operator==(const TesselClockState &, const TesselClockState &) = default;
};
