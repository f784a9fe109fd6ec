/*
 * Splits an instrument number into group, category and class, and puts the three together again.
 * Range-checked conversions turn raw integers into enum values, and `decompose` relies on the
 * category one for the tens digit. The two directions do not always undo each other: 275
 * decomposes to group 2, no category and class 5, which composes to 205.
 */
#include "TesselApp/Csound/CsoundInstrumentComposition.h"

#include <algorithm>

namespace CsoundInstrumentComposition {

std::optional<CsoundInstrumentClass> classFromRawValue(std::int64_t rawValue)
{
    if (rawValue < 0 || rawValue >= classCount)
        return std::nullopt;
    return static_cast<CsoundInstrumentClass>(rawValue);
}

std::optional<CsoundInstrumentCategory> categoryFromRawValue(std::int64_t rawValue)
{
    if (rawValue < 0 || rawValue >= categoryCount)
        return std::nullopt;
    return static_cast<CsoundInstrumentCategory>(rawValue);
}

const std::array<CsoundInstrumentClass, classCount> &allClasses()
{
    static const auto all = [] {
        std::array<CsoundInstrumentClass, classCount> classes{};
        for (int i = 0; i < classCount; ++i)
            classes[std::size_t(i)] = static_cast<CsoundInstrumentClass>(i);
        return classes;
    }();
    return all;
}

const std::array<CsoundInstrumentCategory, categoryCount> &allCategories()
{
    static const auto all = [] {
        std::array<CsoundInstrumentCategory, categoryCount> categories{};
        for (int i = 0; i < categoryCount; ++i)
            categories[std::size_t(i)] = static_cast<CsoundInstrumentCategory>(i);
        return categories;
    }();
    return all;
}

Parts decompose(std::int64_t number)
{
    // C++ division truncates towards zero; shifting negative remainders up gives floor division,
    // and no step leaves the 64-bit range (INT64_MIN / 10 and / 100 are representable).
    const auto floorDivide = [](std::int64_t n, std::int64_t d) {
        std::int64_t q = n / d;
        // Only an inexact negative quotient is lowered: −1 / 10 truncates to 0 and becomes −1,
        // while −20 / 10 stays −2.
        if (n % d != 0 && n < 0)
            --q;
        return q;
    };
    const auto floorModulo = [](std::int64_t n, std::int64_t d) {
        const std::int64_t r = n % d;
        return r < 0 ? r + d : r;
    };
    Parts parts;
    // Needs no range check, since a floor modulo by 10 is 0 to 9 and each of these is a class.
    parts.shapeClass = static_cast<CsoundInstrumentClass>(floorModulo(number, 10));
    const std::int64_t tens = floorModulo(floorDivide(number, 10), 10);
    parts.category = categoryFromRawValue(tens).value_or(CsoundInstrumentCategory::none);
    parts.group = floorDivide(number, 100);
    return parts;
}

std::optional<std::int64_t> compose(
    std::int64_t group, CsoundInstrumentCategory category, CsoundInstrumentClass shapeClass)
{
    std::int64_t number = 0;
    // Signed overflow would be undefined, so a group too large to multiply by 100 gives none.
    if (__builtin_mul_overflow(std::max<std::int64_t>(group, 0), std::int64_t(100), &number))
        return std::nullopt;
    const std::int64_t low = static_cast<std::int64_t>(category) * 10 + static_cast<std::int64_t>(shapeClass);
    // Can fail although the product fitted: group 92233720368547758 leaves room for 7 more, so
    // category 0 with class 8 gives none.
    if (__builtin_add_overflow(number, low, &number))
        return std::nullopt;
    return number;
}

} // namespace CsoundInstrumentComposition
