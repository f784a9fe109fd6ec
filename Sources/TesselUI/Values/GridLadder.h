#pragma once

#include <QtCore/QString>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <optional>
#include <vector>

/// The series of steps a value grid uses.
enum class GridLadder { musical, quarters, decimal };

namespace GridLadderDetail {
/// 10^e × m for each exponent and mantissa, rounded through six significant digits so that the
/// steps are the exact decimals, free of binary residue.
inline std::vector<double> decades(std::initializer_list<double> mantissas, int lowest, int highest)
{
    std::vector<double> out;
    for (int e = lowest; e <= highest; ++e)
        for (double m : mantissas) {
            char text[32];
            std::snprintf(text, sizeof text, "%.6g", std::pow(10.0, e) * m);
            out.push_back(std::strtod(text, nullptr));
        }
    return out;
}
} // namespace GridLadderDetail

/// The ascending grid steps of a ladder.
inline std::vector<double> steps(GridLadder ladder)
{
    switch (ladder) {
    case GridLadder::musical:
        return {0.001, 0.002, 0.003, 0.006, 0.01, 0.02, 0.03, 0.06, 0.1, 0.2, 0.3, 0.6, 1, 2, 3, 6, 12, 24, 48, 96, 192,
            384, 768, 1536, 3072, 6144};
    case GridLadder::quarters:
        return GridLadderDetail::decades({1, 2.5, 5}, -2, 4);
    case GridLadder::decimal:
        break;
    }
    return GridLadderDetail::decades({1, 2, 5}, -3, 4);
}

/// The first step whose lines lie at least `minSpacing` apart, else the ladder's largest.
inline double niceValueInterval(double pixelsPerUnit, double minSpacing, GridLadder ladder)
{
    constexpr double floor = std::numeric_limits<double>::min();
    const double target = minSpacing / (pixelsPerUnit <= floor ? floor : pixelsPerUnit);
    const std::vector<double> all = steps(ladder);
    for (double step : all)
        if (step >= target)
            return step;
    return all.back();
}

/// The nice step, except that a finer current step is kept while its lines are still at least
/// 0.9 × minSpacing apart, so that a slow zoom out does not flicker between two steps.
inline double stableValueInterval(
    double pixelsPerUnit, double minSpacing, std::optional<double> currentStep, GridLadder ladder)
{
    const double nice = niceValueInterval(pixelsPerUnit, minSpacing, ladder);
    if (!currentStep || *currentStep == nice)
        return nice;
    const double spacing = *currentStep * pixelsPerUnit;
    if (*currentStep < nice && 0.9 * minSpacing <= spacing && spacing < minSpacing)
        return *currentStep;
    return nice;
}

/// Grid label text: integers without decimals, other values with up to three decimals, trailing
/// zeros and a trailing point removed.
inline QString formattedGridValue(double value)
{
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<long long>(value));
    QString text = QString::number(value, 'f', 3);
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}
