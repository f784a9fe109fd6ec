#include "TOPreparedCurve.h"

#include "Automation.h"
#include "TOValueReading.h"

#include <cmath>
#include <limits>

namespace {

/// The segment holding `time`: the one index with s[lo] <= time < s[lo + 1], searched between `lo`
/// and `hi`, where s[lo] <= time < s[hi] already holds.
std::size_t segmentOf(const double *s, double time, std::size_t lo, std::size_t hi)
{
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (s[mid] > time)
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

/// A curve's arrays, read once: the output a loop writes could otherwise alias them.
struct Segments
{
    explicit Segments(const TOPreparedCurve &curve)
        : starts(curve.starts.data())
        , values(curve.values.data())
        , exponents(curve.exponents.data())
        , sCurve(curve.sCurve.data())
    { }
    const double *starts;
    const double *values;
    const double *exponents;
    const std::uint8_t *sCurve;

    /// The value within the segment starting at point `lo`.
    [[gnu::always_inline]] double valueIn(std::size_t lo, double time) const
    {
        const double span = starts[lo + 1] - starts[lo];
        const double f = span > 0 ? (time - starts[lo]) / span : 0.0;
        // A straight segment, the common case, needs no call.
        const bool curved = sCurve[lo] != 0;
        const double exponent = exponents[lo];
        const double g = !curved && exponent == 1 ? f : Automation::easedFraction(f, curved, exponent);
        return values[lo] + (values[lo + 1] - values[lo]) * g;
    }
};

} // namespace

double TOPreparedCurve::interpolate(double time) const
{
    return Segments(*this).valueIn(segmentOf(starts.data(), time, 0, std::size_t(count) - 1), time);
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
    const Segments segments(*this);
    const double *s = segments.starts;
    const std::size_t lastIndex = std::size_t(count) - 1;
    const double firstStart = s[0];
    const double lastStart = s[lastIndex];
    // Times mostly come in ascending order: the segment of the previous time is where the search
    // for the next one starts, a few steps forward before falling back to halving what is left.
    std::size_t lo = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = times[i];
        if (std::isnan(t)) {
            out[i] = none;
        } else if (t <= firstStart) {
            out[i] = first;
        } else if (t >= lastStart) {
            out[i] = last;
        } else {
            if (!(s[lo] <= t))
                lo = 0;
            for (int step = 0; step < 4 && s[lo + 1] <= t; ++step)
                ++lo;
            if (s[lo + 1] <= t)
                lo = segmentOf(s, t, lo, lastIndex);
            if (segments.sCurve[lo] != 0 || segments.exponents[lo] != 1) {
                out[i] = segments.valueIn(lo, t);
                continue;
            }
            // A straight segment: the times that follow inside it take the same line, without a
            // search (the same arithmetic as `valueIn`).
            const double s0 = s[lo];
            const double s1 = s[lo + 1];
            const double span = s1 - s0;
            const double v0 = segments.values[lo];
            const double rise = segments.values[lo + 1] - v0;
            std::size_t j = i;
            do {
                const double f = span > 0 ? (times[j] - s0) / span : 0.0;
                out[j] = v0 + rise * f;
                ++j;
            } while (j < n && times[j] > firstStart && times[j] >= s0 && times[j] < s1);
            i = j - 1;
        }
    }
}
