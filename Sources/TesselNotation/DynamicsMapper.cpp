/*
 * Turns the user's text into a threshold list whose written order is kept, because the lookup
 * stops at the first match.
 */
#include "TesselNotation/DynamicsMapper.h"

#include <QtCore/QRegularExpression>

namespace DynamicsMapper {

std::vector<Threshold> parseThresholds(const QString &text)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    static const QRegularExpression decimal(
        QStringLiteral("\\A[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?\\z"));
    std::vector<Threshold> thresholds;
    for (const QString &piece : text.split(whitespace, Qt::SkipEmptyParts)) {
        // Covers both a missing sign (-1) and an empty marking (0).
        const qsizetype equals = piece.indexOf(u'=');
        if (equals <= 0)
            continue;
        const QString level = piece.mid(equals + 1);
        if (!decimal.match(level).hasMatch())
            continue;
        bool ok = false;
        const double dB = level.toDouble(&ok);
        if (ok)
            thresholds.push_back({piece.left(equals), dB});
    }
    return thresholds;
}

std::optional<QString> marking(double volumeDB, const std::optional<QString> &dynamicOverride,
    const std::vector<Threshold> &thresholds, const std::optional<QString> &fallback, bool showDynamics)
{
    if (!showDynamics)
        return std::nullopt;
    if (dynamicOverride)
        return dynamicOverride;
    // With "f=-6 p=-20", a level of -10 fails -6 and gives p. Higher thresholds must come first,
    // or a lower one hides them.
    for (const Threshold &threshold : thresholds)
        if (threshold.dB < volumeDB)
            return threshold.marking;
    return fallback;
}

} // namespace DynamicsMapper
