#include "TesselApp/Functions/SheetNumberField.h"

#include <cmath>

SheetNumberField SheetNumberField::read(const QString &text, bool whole, const QLocale &locale)
{
    const QString trimmed = text.trimmed();
    const QString quoted = QStringLiteral("\u201C") + trimmed + QStringLiteral("\u201D");
    bool ok = false;
    const double number = locale.toDouble(trimmed, &ok);
    // The locale reads "nan" and "inf", and gives inf for an exponent past the range: none is a value.
    if (!ok && !std::isinf(number))
        return {std::nullopt, quoted + QStringLiteral(" is not a number")};
    if (!std::isfinite(number))
        return {std::nullopt, quoted + QStringLiteral(" is not a finite number")};
    if (!whole)
        return {number, std::nullopt};
    if (std::fabs(number) >= 9.2233720368547758e18)
        return {std::nullopt, quoted + QStringLiteral(" is beyond the whole numbers this field holds")};
    if (number == std::trunc(number))
        return {number, std::nullopt};
    const double rounded = std::round(number);
    return {rounded, quoted + QStringLiteral(" was rounded to ") + locale.toString(qint64(rounded))
            + QStringLiteral(": this field takes whole numbers")};
}
