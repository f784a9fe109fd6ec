/*
 * Supplies the fallbacks for sources that deliver only RGB, and the conversion from frame index to
 * 1/600 s.
 */
#include "TesselVideoFrameSource.h"

#include <cmath>
#include <limits>

TesselVideoFrameSource::~TesselVideoFrameSource() = default;

bool TesselVideoFrameSource::planesOrFrameAt(std::int64_t time600, TesselVideoFrame &frame, TesselError *error)
{
    // The caller reuses the frame, so planes from an earlier call must go.
    frame.planes = {};
    return frameAt(time600, frame, error);
}

QSize TesselVideoFrameSource::planarPictureSize() const
{
    return {};
}

std::int64_t TesselVideoFrameSource::frameTime600(std::int64_t index, double frameRate)
{
    const double time = std::round(static_cast<double>(index) / frameRate * 600.0);
    // Written negated so that NaN, as from 0 / 0, also lands here.
    if (!(time > -9.2e18))
        return std::numeric_limits<std::int64_t>::min();
    if (!(time < 9.2e18))
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(time);
}
