#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

/// Smooths the preview's playhead readings for a line redrawn once per display frame: it moves on by
/// the frame time between readings, eases towards each reading, jumps when far off, never steps back
/// while following and coasts a quarter of a second when the readings stop.
struct FFTPlayheadSmoother
{
    std::optional<double> shown;
    double lastFrame = 0;
    double lastReadingFrame = 0;

    void reset() { *this = {}; }

    std::optional<double> next(std::optional<double> reading, double frameTime)
    {
        std::optional<double> answer;
        if (!shown) {
            if (reading)
                lastReadingFrame = frameTime;
            answer = reading;
        } else {
            const double predicted = *shown + std::max(frameTime - lastFrame, 0.0);
            if (reading) {
                lastReadingFrame = frameTime;
                const double d = *reading - predicted;
                answer = std::abs(d) > 0.1 ? *reading : std::max(predicted + 0.05 * d, *shown);
            } else if (frameTime - lastReadingFrame < 0.25) {
                answer = predicted;
            }
        }
        shown = answer;
        lastFrame = frameTime;
        return answer;
    }
};
