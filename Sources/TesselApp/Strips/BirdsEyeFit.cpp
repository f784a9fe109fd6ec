/*
 * Scans the events for their lowest and highest value, counting an event's second value where it
 * has one, and widens the result.
 */
#include "TesselApp/Strips/BirdsEyeFit.h"

#include <algorithm>

namespace BirdsEyeFit {

std::optional<std::pair<double, double>> valueWindow(const QList<ContainerEvent> &events, double fallbackValueSpan)
{
    if (events.isEmpty())
        return std::nullopt;
    double lo = events.first().value;
    double hi = lo;
    for (const ContainerEvent &event : events) {
        const double other = event.secondValue.value_or(event.value);
        lo = std::min({lo, event.value, other});
        hi = std::max({hi, event.value, other});
    }
    if (hi - lo > 1e-9) {
        // Values from -20 to 0 give a pad of 2 and a window from -22 to 2.
        const double pad = (hi - lo) * 0.1;
        return std::pair(lo - pad, hi + pad);
    }
    const double half = std::max(fallbackValueSpan, 1e-9) * 0.5;
    return std::pair(lo - half, lo + half);
}

} // namespace BirdsEyeFit
