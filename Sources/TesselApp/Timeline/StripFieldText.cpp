/*
 * Converts between the numbers the strip popovers edit and the text they show. Nothing here keeps
 * state, so the functions chain freely: a typed channel goes through parsedInteger and then
 * storedChannel. An empty optional or string stands for a value that has no valid form.
 */
#include "TesselApp/Timeline/StripFieldText.h"

#include <TesselCore/TCNumberFormatting.h>

#include <cmath>
#include <limits>

namespace StripFieldText {

QString trimmedNumber(double value)
{
    // 2^63 itself does not fit; every whole double below it in magnitude does.
    constexpr double limit = 9223372036854775808.0;
    // The range test has to come before the cast, because converting a double outside qint64 is
    // undefined. 3.0 gives "3" and 2.5 gives "2.50".
    if (std::isfinite(value) && value == std::floor(value) && value > -limit - 1 && value < limit)
        return QString::number(qint64(value));
    return QString::asprintf("%.2f", value);
}

std::optional<double> parsedDouble(const QString &text)
{
    const std::optional<double> value = TCParseStrictDouble(QStringView(text));
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

std::optional<qint64> parsedInteger(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    if (begin == end)
        return std::nullopt;
    return TCParseStrictInteger(QStringView(text).sliced(begin, end - begin));
}

std::optional<qint64> shownChannel(qint64 stored)
{
    qint64 out = 0;
    // Checked so that the largest qint64 yields none instead of overflowing; 0 is shown as 1.
    if (__builtin_add_overflow(stored, 1, &out))
        return std::nullopt;
    return out;
}

std::optional<qint64> storedChannel(qint64 typed)
{
    qint64 out = 0;
    if (__builtin_sub_overflow(typed, 1, &out))
        return std::nullopt;
    return out;
}

QString groupLabel(qint64 group)
{
    qint64 first = 0, last = 0;
    // Group 2 covers 200 to 299.
    if (__builtin_mul_overflow(group, 100, &first) || __builtin_add_overflow(first, 99, &last))
        return {};
    return QStringLiteral("Group %1 (instruments %2\u2013%3)").arg(group).arg(first).arg(last);
}

} // namespace StripFieldText
