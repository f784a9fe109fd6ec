#pragma once

#include "TesselCore/TCValue.h"

#include <cstddef>
#include <cstdint>
#include <vector>

/// The points of one key of an automation, in a form that is cheap to evaluate. Built once by its
/// automation and never changed afterwards, so any thread may evaluate a curve it holds.
class TOPreparedCurve
{
public:
    std::uint64_t revision = 0; ///< the automation's subtree revision when the curve was built
    double base = 0; ///< the automation's absolute start when the curve was built
    std::uint64_t count = 0; ///< number of points
    /// Absolute starts (ascending), values (missing = 0) and exponents (missing = 1); each holds
    /// max(count, 1) doubles.
    std::vector<double> starts;
    std::vector<double> values;
    std::vector<double> exponents;
    /// Each point's shape value for the key, or null.
    TCArray shapes;
    /// The first and last point's value objects for the key as stored, or null.
    TCValue firstValue;
    TCValue lastValue;

    /// One answer per time: a number, or null where the curve has no value there.
    TCArray evaluate(const TCArray &times) const;
    /// The same over doubles: NaN where the curve has no value.
    void evaluate(const double *times, std::size_t count, double *out) const;
    /// One time; null where the curve has no value.
    TCValue evaluate(double time) const;

    /// Whether each point's segment is an s-curve (derived from `shapes` when the curve is built).
    std::vector<std::uint8_t> sCurve;

private:
    /// The value inside the curve, between the first and the last start.
    double interpolate(double time) const;
};
