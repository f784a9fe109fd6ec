#pragma once

#include <QtCore/QString>

#include <optional>

/// Read-only access to numeric preferences of the standard user-defaults store, read at every use.
/// A missing value, or one that is no number (text and booleans included), counts as absent.
class TesselNumericPreferences
{
public:
    TesselNumericPreferences() = delete;

    static std::optional<double> value(const QString &key);
    static double valueOr(const QString &key, double fallback);
};
