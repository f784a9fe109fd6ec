#pragma once

#include <TesselCore/TCArray.h>

#include <QtCore/QLocale>
#include <QtCore/QString>

#include <optional>

/// What text typed into a number field of a function sheet or a graph node card reads as: a finite
/// number in the user's locale, rounded to the nearest whole number for a whole-number field, or
/// refused. The message says why a text was refused, or that it was rounded, for beside the field.
struct SheetNumberField
{
    std::optional<double> value;
    std::optional<QString> message;

    static SheetNumberField read(const QString &text, bool whole, const QLocale &locale = QLocale());
    /// The same rule for a text already read as `number` (none when it reads as no number).
    static SheetNumberField judged(
        const QString &text, std::optional<double> number, bool whole, const QLocale &locale = QLocale());
};

/// What text typed into a list field reads as: every piece by the number field's rule, read as the
/// lists are stored (hexadecimal forms too). One refused piece refuses the list, naming the piece.
struct SheetNumberListField
{
    std::optional<TCArray> values;
    std::optional<QString> message;

    static SheetNumberListField read(const QString &text, bool whole);
};
