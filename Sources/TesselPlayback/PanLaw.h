#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

/// How a source between two loudspeakers is split. The raw texts are what the settings offer, the
/// preferences keep and the event value "panLaw" carries.
enum class PanLaw {
    equalPower, ///< "-3 dB (equal power)": cos and sin of the fraction × π/2
    linear, ///< "-6 dB (linear)": 1 − f and f
};

inline QString panLawRawValue(PanLaw law)
{
    return law == PanLaw::linear ? QStringLiteral("-6 dB (linear)") : QStringLiteral("-3 dB (equal power)");
}

/// Only the exact text "-6 dB (linear)" selects the linear law.
inline PanLaw panLawFromRawValue(QStringView text)
{
    return text == u"-6 dB (linear)" ? PanLaw::linear : PanLaw::equalPower;
}

/// The raw values in the order the settings offer them.
inline QStringList panLawRawValues()
{
    return {panLawRawValue(PanLaw::equalPower), panLawRawValue(PanLaw::linear)};
}
