#pragma once

#include <QtCore/QtGlobal>

#include <array>
#include <optional>

/// The ones digit of an instrument number: the shape of the sound event.
enum class CsoundInstrumentClass : qint64 {
    rest = 0,
    staticShape = 1,
    crescendo = 2,
    decrescendo = 3,
    staticModulation = 4,
    crescendoModulation = 5,
    decrescendoModulation = 6,
    staticPulseRampUp = 7,
    staticPulseRampDown = 8,
    reserved9 = 9,
};

/// The tens digit of an instrument number, when it is 0 to 4: how pulses are given.
enum class CsoundInstrumentCategory : qint64 {
    none = 0,
    countFitted = 1,
    frequencyFitted = 2,
    countUnfitted = 3,
    frequencyUnfitted = 4,
};

/// Instrument numbers as group × 100 + category × 10 + class.
namespace CsoundInstrumentComposition {

inline constexpr int classCount = 10;
inline constexpr int categoryCount = 5;

/// None outside 0 to 9.
constexpr std::optional<CsoundInstrumentClass> shapeClass(qint64 rawValue)
{
    if (rawValue < 0 || rawValue >= classCount)
        return std::nullopt;
    return static_cast<CsoundInstrumentClass>(rawValue);
}

/// None outside 0 to 4.
constexpr std::optional<CsoundInstrumentCategory> category(qint64 rawValue)
{
    if (rawValue < 0 || rawValue >= categoryCount)
        return std::nullopt;
    return static_cast<CsoundInstrumentCategory>(rawValue);
}

constexpr qint64 rawValue(CsoundInstrumentClass value)
{
    return static_cast<qint64>(value);
}
constexpr qint64 rawValue(CsoundInstrumentCategory value)
{
    return static_cast<qint64>(value);
}

struct Parts
{
    qint64 group = 0;
    CsoundInstrumentCategory category = CsoundInstrumentCategory::none;
    CsoundInstrumentClass shapeClass = CsoundInstrumentClass::rest;
    friend constexpr bool operator==(const Parts &, const Parts &) = default;
};

/// Floor division throughout, so every digit is 0 to 9 and every integer decodes (−1 gives
/// group −1, class 9); a tens digit of 5 to 9 gives no category.
constexpr Parts decompose(qint64 number)
{
    // Remainders in 0..9 without ever negating the number (which overflows at the minimum).
    const qint64 ones = ((number % 10) + 10) % 10;
    const qint64 tensAndUp = number / 10 - (number % 10 < 0 ? 1 : 0);
    const qint64 tens = ((tensAndUp % 10) + 10) % 10;
    const qint64 group = tensAndUp / 10 - (tensAndUp % 10 < 0 ? 1 : 0);
    return Parts{
        group, category(tens).value_or(CsoundInstrumentCategory::none), static_cast<CsoundInstrumentClass>(ones)};
}

/// A negative group composes as 0.
constexpr qint64 compose(qint64 group, CsoundInstrumentCategory category, CsoundInstrumentClass shapeClass)
{
    return (group > 0 ? group : 0) * 100 + rawValue(category) * 10 + rawValue(shapeClass);
}

} // namespace CsoundInstrumentComposition
