/*
 * Turns a list of dividers, each a number of points per second, into the points of a repeating
 * time grid. Each divider becomes a fraction, and the least common multiple of the denominators
 * gives the block length in whole seconds after which the pattern repeats. layoutFor() does this
 * arithmetic and enforces the size limits; counting and generating both go through it, so they
 * agree on the total and fail on the same input. Memory for points is reserved only after the
 * layout has been accepted.
 */
#include "TesselPlugins/Grids/TesselTimeGrid.h"

#include <TesselCore/ObjectModel/TOValueReading.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr double kIntegerBound = 9.0e15; // exactly representable, far from the int64 limits

std::int64_t clampedFloor(double value)
{
    // The clamp comes before the cast because converting an out-of-range double to an integer is
    // undefined.
    return static_cast<std::int64_t>(std::clamp(std::floor(value), -kIntegerBound, kIntegerBound));
}

// Computes a * b + c and returns false on overflow; out is meaningful only when the result is
// true.
bool multiplyAdd(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t &out)
{
    std::int64_t product = 0;
    return !__builtin_mul_overflow(a, b, &product) && !__builtin_add_overflow(product, c, &out);
}

} // namespace

// Expands the divider as a continued fraction and keeps the last convergent whose denominator
// fits. For 2.5 it starts at 2/1; the remainder 0.5 gives the next term 2, hence (2*2+1)/(2*1+0) =
// 5/2.
TesselTimeGrid::Fraction TesselTimeGrid::fractionForDivider(double d, std::int64_t maxDenominator)
{
    const std::int64_t D = maxDenominator < 2 ? 1 : maxDenominator;
    if (!std::isfinite(d))
        return {0, 1};
    d = std::clamp(d, -kIntegerBound, kIntegerBound);
    // The tolerance is relative for magnitudes above 1 and absolute below, so large dividers are
    // not held to a precision that doubles lack.
    const double tolerance = std::max(std::fabs(d), 1.0) * 1e-9;
    std::int64_t p = clampedFloor(d);
    std::int64_t q = 1;
    std::int64_t pPrev = 1;
    std::int64_t qPrev = 0;
    double r = d;
    for (int convergents = 1; convergents < 40; ++convergents) {
        if (std::fabs(static_cast<double>(p) / static_cast<double>(q) - d) <= tolerance)
            break;
        const double fractional = r - std::floor(r);
        // A remainder this small means the expansion has ended; going on would divide by almost
        // zero.
        if (fractional < 1e-12)
            break;
        r = 1.0 / fractional;
        const std::int64_t a = clampedFloor(r);
        std::int64_t pNext = 0;
        std::int64_t qNext = 0;
        if (!multiplyAdd(a, p, pPrev, pNext) || !multiplyAdd(a, q, qPrev, qNext))
            break;
        // Breaking before p and q are replaced keeps the last fraction that fits. With a limit of
        // 100, 0.3333 stays at 1/3, since the next denominator is near 10000.
        if (qNext < 1 || qNext > D)
            break;
        pPrev = p;
        qPrev = q;
        p = pNext;
        q = qNext;
    }
    const std::int64_t g = std::gcd(p < 0 ? -p : p, q);
    if (g > 1) {
        p /= g;
        q /= g;
    }
    return {p, std::max<std::int64_t>(q, 1)};
}

TCArray TesselTimeGrid::positiveDividersIn(const TCArray &dividers)
{
    TCArray positive;
    for (const TCValue &divider : dividers)
        if (TOReadReal(divider) > 0)
            positive.append(divider);
    return positive;
}

std::int64_t TesselTimeGrid::blockLengthForDividers(
    const TCArray &dividers, std::int64_t maxDenominator, TesselError *error)
{
    const TCArray positive = positiveDividersIn(dividers);
    if (positive.isEmpty()) {
        TesselError::set(error, errorDomain(), 1, QStringLiteral("needs at least one positive divider"));
        return 0;
    }
    std::int64_t L = 1;
    for (const TCValue &divider : positive) {
        const std::int64_t q = fractionForDivider(TOReadReal(divider), maxDenominator).denominator;
        // Least common multiple, dividing first to keep the product small. Dividers 5/2 and 4/3
        // have denominators 2 and 3, so the pattern repeats every 6 seconds.
        const std::int64_t g = std::gcd(L, q);
        std::int64_t next = 0;
        if (__builtin_mul_overflow(L / g, q, &next))
            next = INT64_MAX;
        L = next;
        if (L > 3600) {
            TesselError::set(error, errorDomain(), 1,
                QStringLiteral("these dividers only repeat every %1 s or more \u2014 simplify them").arg(L));
            return 0;
        }
    }
    return L;
}

namespace {

struct Division
{
    double divider;
    // Position in the caller's list, where skipped entries count too.
    std::int64_t index;
    TesselTimeGrid::Fraction fraction;
    // Points this division puts into one block.
    std::int64_t count;
};

struct Layout
{
    std::int64_t blockLength = 0;
    std::int64_t blocks = 1;
    std::int64_t total = 0;
    std::vector<Division> divisions;
};

/// The grid's divisions and size, or false with an error; nothing of the size of the grid is made.
bool layoutFor(
    const TCArray &dividers, std::int64_t blocks, std::int64_t maxDenominator, TesselError *error, Layout &layout)
{
    const std::int64_t L = TesselTimeGrid::blockLengthForDividers(dividers, maxDenominator, error);
    if (L < 1)
        return false;
    const std::int64_t B = std::max<std::int64_t>(blocks, 1);
    const auto tooMany = [error] {
        TesselError::set(error, TesselTimeGrid::errorDomain(), 1,
            QStringLiteral("the grid would have more than %1 points").arg(TesselTimeGrid::maximumPoints));
        return false;
    };
    std::int64_t perBlock = 0;
    for (qsizetype k = 0; k < dividers.size(); ++k) {
        const double d = TOReadReal(dividers.at(k));
        if (!(d > 0))
            continue;
        // A divider is d points per second: refuse huge ones before any integer conversion.
        if (std::isfinite(d) && !(d * static_cast<double>(L) <= static_cast<double>(TesselTimeGrid::maximumPoints)))
            return tooMany();
        const TesselTimeGrid::Fraction fraction = TesselTimeGrid::fractionForDivider(d, maxDenominator);
        std::int64_t count = 0;
        // The division is exact because L is a multiple of each denominator, provided both steps
        // use the same maxDenominator. For 5/2 in a 6-second block this gives 6/2*5 = 15 points. A
        // numerator of 0, as for an infinite divider or one too small to represent, leaves the
        // count at 0.
        if (fraction.numerator > 0 && __builtin_mul_overflow(L / fraction.denominator, fraction.numerator, &count))
            return tooMany();
        // Testing the running sum inside the loop stops at the first divider that passes the
        // limit.
        if (__builtin_add_overflow(perBlock, count, &perBlock) || perBlock > TesselTimeGrid::maximumPoints)
            return tooMany();
        layout.divisions.push_back({d, static_cast<std::int64_t>(k), fraction, count});
    }
    if (__builtin_mul_overflow(perBlock, B, &layout.total) || layout.total > TesselTimeGrid::maximumPoints)
        return tooMany();
    layout.blockLength = L;
    layout.blocks = B;
    return true;
}

} // namespace

std::int64_t TesselTimeGrid::pointCountForDividers(
    const TCArray &dividers, std::int64_t blocks, std::int64_t maxDenominator, TesselError *error)
{
    Layout layout;
    return layoutFor(dividers, blocks, maxDenominator, error, layout) ? layout.total : 0;
}

std::vector<TesselTimeGridPoint> TesselTimeGrid::pointsForDividers(
    const TCArray &dividers, std::int64_t blocks, std::int64_t maxDenominator, TesselError *error)
{
    Layout layout;
    if (!layoutFor(dividers, blocks, maxDenominator, error, layout))
        return {};
    std::vector<TesselTimeGridPoint> points;
    points.reserve(static_cast<std::size_t>(layout.total));
    for (std::int64_t j = 0; j < layout.blocks; ++j)
        for (const Division &division : layout.divisions) {
            // With a numerator of 0 this quotient is infinite, but count is then 0 and no point
            // uses it.
            const double spacing
                = static_cast<double>(division.fraction.denominator) / static_cast<double>(division.fraction.numerator);
            // Each start is computed from its index rather than by adding spacing repeatedly, so
            // rounding errors do not build up along the block.
            for (std::int64_t l = 0; l < division.count; ++l)
                points.emplace_back(static_cast<double>(j * layout.blockLength) + static_cast<double>(l) * spacing,
                    spacing, division.divider, division.index);
        }
    return points;
}
