#pragma once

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
};
