#include "TOPreparedCurve.h"

#include "Automation.h"
#include "TOValueReading.h"

#include <cmath>
#include <limits>

double TOPreparedCurve::interpolate(double time) const
{
    const double *s = starts.data();
    std::size_t lo = 0;
    std::size_t hi = std::size_t(count) - 1;
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (s[mid] > time)
            hi = mid;
        else
            lo = mid;
    }
    const double span = s[lo + 1] - s[lo];
    const double f = span > 0 ? (time - s[lo]) / span : 0.0;
    const double g = Automation::easedFraction(f, sCurve[lo] != 0, exponents[lo]);
    return values[lo] + (values[lo + 1] - values[lo]) * g;
}

TCValue TOPreparedCurve::evaluate(double time) const
{
    if (count == 0 || std::isnan(time))
        return {};
    if (time <= starts[0])
        return firstValue;
    if (time >= starts[std::size_t(count) - 1])
        return lastValue;
    return TCValue(interpolate(time));
}

TCArray TOPreparedCurve::evaluate(const TCArray &times) const
{
    TCArray answers;
    answers.reserve(times.size());
    for (const TCValue &time : times)
        answers.append(evaluate(TOReadReal(time)));
    return answers;
}

void TOPreparedCurve::evaluate(const double *times, std::size_t n, double *out) const
{
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    if (count == 0) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = none;
        return;
    }
    auto asDouble = [](const TCValue &value) {
        if (value.isNull())
            return none;
        return TOReadReal(value);
    };
    const double first = asDouble(firstValue);
    const double last = asDouble(lastValue);
    const double firstStart = starts[0];
    const double lastStart = starts[std::size_t(count) - 1];
    for (std::size_t i = 0; i < n; ++i) {
        const double t = times[i];
        if (std::isnan(t))
            out[i] = none;
        else if (t <= firstStart)
            out[i] = first;
        else if (t >= lastStart)
            out[i] = last;
        else
            out[i] = interpolate(t);
    }
}
