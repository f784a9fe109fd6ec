#pragma once

// Dynamic markings from levels: the user's list of marking=dB thresholds, and the choice of a
// note's marking from it.

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace DynamicsMapper {

struct Threshold
{
    QString marking;
    double dB = 0;

    friend bool operator==(const Threshold &, const Threshold &) = default;
};

/// Whitespace-separated marking=dB pieces in written order; bad pieces are skipped.
std::vector<Threshold> parseThresholds(const QString &text);

/// None when dynamics are hidden; else the override; else the first threshold strictly below the
/// level; else the fallback.
std::optional<QString> marking(double volumeDB, const std::optional<QString> &dynamicOverride,
    const std::vector<Threshold> &thresholds, const std::optional<QString> &fallback, bool showDynamics);

} // namespace DynamicsMapper
