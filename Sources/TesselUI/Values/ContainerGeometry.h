#pragma once

#include <QtCore/QSizeF>

#include <algorithm>
#include <cmath>
#include <limits>

/// The time mapping of a container: how many points a second takes, the time at the left edge and
/// the shift added to a child's time before it is placed.
struct ContainerGeometry
{
    struct SecondsRange
    {
        double lower = 0;
        double upper = 0;
    };

    double pixelsPerSecond = 40;
    double scrollSeconds = 0;
    QSizeF size;
    double timeShift = 0;

    /// The zoom raised to the smallest positive normal double, so that nothing divides by zero.
    double effectivePixelsPerSecond() const { return std::max(pixelsPerSecond, std::numeric_limits<double>::min()); }

    /// The seconds the width shows; the upper bound never lies below the lower one.
    SecondsRange visibleSeconds() const
    {
        const double lower = scrollSeconds - timeShift;
        const double upper = lower + size.width() / effectivePixelsPerSecond();
        return {lower, std::max(lower, upper)};
    }

    double x(double forTime) const { return effectivePixelsPerSecond() * (timeShift + forTime - scrollSeconds); }

    /// `value` wrapped into 1 … period; a period below 2 gives 1, period 2 folds back as 4 − value.
    static double channel(double value, double period)
    {
        if (period < 2)
            return 1;
        double wrapped = std::fmod(value - 1, period);
        if (wrapped < 0)
            wrapped += period;
        wrapped += 1;
        if (period == 2 && wrapped > 2)
            return 4 - wrapped;
        return wrapped;
    }

    friend bool operator==(const ContainerGeometry &, const ContainerGeometry &) = default;
};
