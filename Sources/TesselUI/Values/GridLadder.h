#pragma once

#include <QtCore/QString>

#include <cmath>

/// The series of steps a value grid uses.
enum class GridLadder { musical, quarters, decimal };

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
    if (text == u"-0")
        return QStringLiteral("0");
    return text;
}
