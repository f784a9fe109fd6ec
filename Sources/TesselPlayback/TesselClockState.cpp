/*
 * Treats transport time as a linear function of the rendered frame count: advancing grows the
 * count, while seeking shifts only the offset and sets the floor that the playhead read-outs
 * apply.
 */
#include "TesselPlayback/TesselClockState.h"

#include <algorithm>
#include <cmath>

TesselClockState::TesselClockState(double rate, double offset, qint64 count)
    : sampleRate(clampedRate(rate))
    , renderedSampleCount(count)
    , timeOffset(offset)
{ }

double TesselClockState::currentTime() const
{
    return timeOffset + static_cast<double>(renderedSampleCount) / sampleRate;
}

double TesselClockState::playheadTime() const
{
    return std::max(startFloor, currentTime());
}

double TesselClockState::interpolatedTime(double now) const
{
    if (!lastAdvanceWallClock)
        return playheadTime();
    const double elapsed = now - *lastAdvanceWallClock;
    const double t = currentTime();
    return std::max(startFloor, elapsed > 0 ? t + elapsed : t);
}

void TesselClockState::seek(double time, double preRoll)
{
    // At 48000 Hz with 96000 frames counted, seek(10, 0.5) gives 10 − 0.5 − 2 = 7.5: currentTime
    // reads 9.5, while playheadTime stays at 10 until the pre-roll has been rendered.
    timeOffset = time - std::max(0.0, preRoll) - static_cast<double>(renderedSampleCount) / sampleRate;
    startFloor = time;
}

void TesselClockState::advance(qint64 frames, double wallClockNow)
{
    renderedSampleCount += std::max<qint64>(0, frames);
    lastAdvanceWallClock = wallClockNow;
}

qint64 TesselClockState::engineSampleTime(double time) const
{
    return static_cast<qint64>(std::llround((time - timeOffset) * sampleRate));
}
