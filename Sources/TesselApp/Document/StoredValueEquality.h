#pragma once

#include <TesselCore/TCValue.h>

#include <optional>

/// Whether two stored values are the same for change tests: numbers compare by value (an integer 1
/// is a real 1.0, as it is to the platform's numbers), texts, arrays and dictionaries compare
/// deeply, and an absent value equals only another absent one.
bool sameStoredValue(const std::optional<TCValue> &a, const std::optional<TCValue> &b);
