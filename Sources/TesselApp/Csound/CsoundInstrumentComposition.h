#pragma once

#include <algorithm>

#include <array>
#include <cstdint>
#include <optional>

/// The ones digit of an instrument number: the shape of the sound event.
enum class CsoundInstrumentClass : std::int64_t {
    rest = 0,
    staticShape,
    crescendo,
    decrescendo,
    staticModulation,
    crescendoModulation,
    decrescendoModulation,
    staticPulseRampUp,
    staticPulseRampDown,
    reserved9,
};

/// The tens digit of an instrument number: how pulses are given.
enum class CsoundInstrumentCategory : std::int64_t {
    none = 0,
    countFitted,
    frequencyFitted,
    countUnfitted,
    frequencyUnfitted,
};

/// Instrument numbers as group × 100 + category × 10 + class.
namespace CsoundInstrumentComposition {

inline constexpr int classCount = 10;
inline constexpr int categoryCount = 5;

std::optional<CsoundInstrumentClass> classFromRawValue(std::int64_t rawValue);
std::optional<CsoundInstrumentCategory> categoryFromRawValue(std::int64_t rawValue);
/// Every class, then every category, in raw-value order.
const std::array<CsoundInstrumentClass, classCount> &allClasses();
const std::array<CsoundInstrumentCategory, categoryCount> &allCategories();

struct Parts
{
    std::int64_t group = 0;
    CsoundInstrumentCategory category = CsoundInstrumentCategory::none;
    CsoundInstrumentClass shapeClass = CsoundInstrumentClass::rest;
    friend bool operator==(const Parts &, const Parts &) = default;
};

/// The digits of any number, by floor division; a tens digit of 5 to 9 gives the category none.
Parts decompose(std::int64_t number);
/// max(group, 0) × 100 + category × 10 + class; none when that does not fit in 64 bits.
std::optional<std::int64_t> compose(
    std::int64_t group, CsoundInstrumentCategory category, CsoundInstrumentClass shapeClass);

} // namespace CsoundInstrumentComposition
