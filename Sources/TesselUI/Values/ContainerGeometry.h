#pragma once

#include <cmath>

namespace ContainerGeometry {

/// `value` wrapped into 1 … period; a period below 2 gives 1, period 2 folds back as 4 − value.
inline double channel(double value, double period)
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

} // namespace ContainerGeometry
