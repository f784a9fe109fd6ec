#pragma once

#include <QtCore/QString>

#include <array>
#include <cmath>

/// Note names of frequencies against a reference for A4 (note 69): "A4", "C#3 -7c", "B-2".
namespace TesselPitchNaming {

inline const std::array<QString, 12> &noteNames()
{
    static const std::array<QString, 12> names{QStringLiteral("C"), QStringLiteral("C#"), QStringLiteral("D"),
        QStringLiteral("D#"), QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("F#"), QStringLiteral("G"),
        QStringLiteral("G#"), QStringLiteral("A"), QStringLiteral("A#"), QStringLiteral("B")};
    return names;
}

/// "—" for a frequency or reference that is not above 0. Cents run −50…50 and are left out at 0.
inline QString name(double frequency, double referenceHz, bool includeCents)
{
    if (!(frequency > 0) || !(referenceHz > 0) || !std::isfinite(frequency) || !std::isfinite(referenceHz))
        return QStringLiteral("—");
    const double x = 12 * std::log2(frequency / referenceHz) + 69;
    const double n = std::round(x);
    const auto cents = static_cast<long long>(std::round((x - n) * 100));
    const auto note = static_cast<long long>(n);
    const auto index = static_cast<std::size_t>(((note % 12) + 12) % 12);
    // Rounded down, so note −1 is in octave −2.
    const long long octave = static_cast<long long>(std::floor(static_cast<double>(note) / 12)) - 1;
    QString text = noteNames()[index] + QString::number(octave);
    if (includeCents && cents != 0)
        text += (cents > 0 ? QStringLiteral(" +") : QStringLiteral(" ")) + QString::number(cents) + QLatin1Char('c');
    return text;
}

} // namespace TesselPitchNaming
