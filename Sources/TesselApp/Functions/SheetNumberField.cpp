/*
 * Turns typed text into a number, a rounded number with a note, or a refusal. The single field
 * parses in the user's locale and the list parses each piece in the C locale; both hand the result
 * to judged, which alone decides what passes. A value without a message is accepted as typed, a
 * value with one was rounded, and a message without a value is a refusal.
 */
#include "TesselApp/Functions/SheetNumberField.h"

#include "TesselApp/Functions/ParameterBindings.h"

#include <TesselCore/TCNumberFormatting.h>

#include <cmath>

SheetNumberField SheetNumberField::read(const QString &text, bool whole, const QLocale &locale)
{
    bool ok = false;
    const double number = locale.toDouble(text.trimmed(), &ok);
    // The locale reads "nan" and "inf", and gives inf for an exponent past the range: none is a value.
    return judged(text, ok || std::isinf(number) ? std::optional<double>(number) : std::nullopt, whole, locale);
}

SheetNumberField SheetNumberField::judged(
    const QString &text, std::optional<double> number, bool whole, const QLocale &locale)
{
    const QString quoted = QStringLiteral("\u201C") + text.trimmed() + QStringLiteral("\u201D");
    if (!number)
        return {std::nullopt, quoted + QStringLiteral(" is not a number")};
    if (!std::isfinite(*number))
        return {std::nullopt, quoted + QStringLiteral(" is not a finite number")};
    if (!whole)
        return {*number, std::nullopt};
    // The limit is 2^63, the first double past the largest qint64, so the casts to qint64 here and
    // in the list reader stay in range.
    if (std::fabs(*number) >= 9.2233720368547758e18)
        return {std::nullopt, quoted + QStringLiteral(" is beyond the whole numbers this field holds")};
    if (*number == std::trunc(*number))
        return {*number, std::nullopt};
    // Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    const double rounded = std::round(*number);
    return {rounded,
        quoted + QStringLiteral(" was rounded to ") + locale.toString(qint64(rounded))
            + QStringLiteral(": this field takes whole numbers")};
}

SheetNumberListField SheetNumberListField::read(const QString &text, bool whole)
{
    TCArray values;
    std::optional<QString> rounded;
    for (const QString &piece : ParameterBindings::listPieces(text)) {
        std::optional<double> number
            = TCParseStrictDouble(piece, TCStrictDoubleForms{.hexadecimal = true, .infinityAndNaN = true});
        // An exponent past the range reads as no number there; it is one, just not a finite one.
        if (const double far = QLocale::c().toDouble(piece); !number && std::isinf(far))
            number = far;
        const SheetNumberField one = SheetNumberField::judged(piece, number, whole, QLocale::c());
        if (!one.value)
            return {std::nullopt, one.message};
        // The first rounding is the one told: pieces 1.5 and 2.6 give 2 and 3, with the message
        // about 1.5.
        if (one.message && !rounded)
            rounded = one.message;
        values.append(whole ? TCValue(qint64(*one.value)) : TCValue(*one.value));
    }
    return {values, rounded};
}
