#pragma once

#include <TesselCore/TCValue.h>
#include <TesselCore/TesselError.h>

#include <QtCore/QString>

#include <cstdint>
#include <vector>

/// One point of a time grid. Immutable.
class TesselTimeGridPoint
{
public:
    TesselTimeGridPoint(double start, double spacing, double divider, std::int64_t dividerIndex)
        : m_start(start)
        , m_spacing(spacing)
        , m_divider(divider)
        , m_dividerIndex(dividerIndex)
    { }

    double start() const { return m_start; }
    double spacing() const { return m_spacing; }
    double divider() const { return m_divider; }
    std::int64_t dividerIndex() const { return m_dividerIndex; }

private:
    double m_start;
    double m_spacing;
    double m_divider;
    std::int64_t m_dividerIndex;
};

/// The exact arithmetic of superposed even divisions of time. Stateless and thread-safe: the
/// function sheet's preview calls it directly.
class TesselTimeGrid
{
public:
    TesselTimeGrid() = delete;

    static QString errorDomain() { return QStringLiteral("TesselTimeGridErrorDomain"); }
    /// No grid of more points than this is ever made.
    static constexpr std::int64_t maximumPoints = 1000000;

    struct Fraction
    {
        std::int64_t numerator;
        std::int64_t denominator;
    };
    /// The divider as a fraction whose denominator is at most maxDenominator (below 2 counts as
    /// 1); non-finite values give 0/1.
    static Fraction fractionForDivider(double divider, std::int64_t maxDenominator);

    /// The entries whose numeric value is greater than 0, in order.
    static TCArray positiveDividersIn(const TCArray &dividers);
    /// Whole seconds after which all divisions start together again; 0 with an error on failure.
    static std::int64_t blockLengthForDividers(
        const TCArray &dividers, std::int64_t maxDenominator, TesselError *error);
    /// How many points the grid has, counted without making them; 0 with an error when the dividers
    /// have no block length or the grid would pass maximumPoints.
    static std::int64_t pointCountForDividers(
        const TCArray &dividers, std::int64_t blocks, std::int64_t maxDenominator, TesselError *error);
    /// Ordered by block, divider, then position; empty with an error on failure.
    static std::vector<TesselTimeGridPoint> pointsForDividers(
        const TCArray &dividers, std::int64_t blocks, std::int64_t maxDenominator, TesselError *error);
};
