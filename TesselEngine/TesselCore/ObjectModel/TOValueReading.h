#pragma once

// Reading any stored value as a real, an integer or a boolean, the lenient way documents rely on:
// numbers and booleans convert, text is parsed by its numeric prefix, everything else reads as 0.

#include "TesselCore/TCNumberFormatting.h"
#include "TesselCore/TCValue.h"

#include <QtCore/QLoggingCategory>

#include <cmath>
#include <cstdint>

Q_DECLARE_LOGGING_CATEGORY(lcObjectModel)

inline double TOReadReal(const TCValue &value)
{
    switch (value.type()) {
    case TCValueType::Integer:
    case TCValueType::Real:
    case TCValueType::Boolean:
        return value.realValue();
    case TCValueType::Text:
        return TCLenientDouble(value.textView());
    default:
        return 0.0;
    }
}

inline double TOReadReal(const TCValue *value)
{
    return value ? TOReadReal(*value) : 0.0;
}

/// NaN and the infinities count as 0 where a difference or a sum would carry them on.
inline double TOFiniteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

/// Reals truncate toward zero and saturate (NaN is 0), so no reading is ever undefined behaviour.
inline std::int64_t TOReadInteger(const TCValue &value)
{
    switch (value.type()) {
    case TCValueType::Integer:
    case TCValueType::Boolean:
        return value.integerValue();
    case TCValueType::Real:
        return TCSaturatingInteger(value.realValue());
    case TCValueType::Text:
        return TCLenientInteger(value.textView());
    default:
        return 0;
    }
}

inline std::int64_t TOReadInteger(const TCValue *value)
{
    return value ? TOReadInteger(*value) : 0;
}

inline bool TOReadBool(const TCValue &value)
{
    switch (value.type()) {
    case TCValueType::Integer:
    case TCValueType::Real:
    case TCValueType::Boolean:
        return value.boolValue();
    case TCValueType::Text:
        return TCLenientBool(value.textView());
    default:
        return false;
    }
}

inline bool TOReadBool(const TCValue *value)
{
    return value ? TOReadBool(*value) : false;
}

/// 64-bit addition that stops at the bounds instead of overflowing.
inline std::int64_t TOSaturatingAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t result = 0;
    if (__builtin_add_overflow(a, b, &result))
        return b > 0 ? INT64_MAX : INT64_MIN;
    return result;
}
