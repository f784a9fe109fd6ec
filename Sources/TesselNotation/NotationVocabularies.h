#pragma once

// The small vocabularies the notation steps share: how very short events are handled, which staff
// layout a writer uses, and the four register staves of the by-range layout.

#include <QtCore/QString>

#include <array>
#include <optional>

enum class ShortEventHandling { keep, omit, graceNote };

/// "keep", "omit", "grace"; any other text (other case included) gives none.
std::optional<ShortEventHandling> shortEventHandlingFromRawValue(const QString &raw);
QString rawValue(ShortEventHandling handling);

enum class StaffLayout { byRange, singleStaff };

/// Exactly "by range (up to 4 staves)" gives byRange; every other text one staff.
StaffLayout staffLayoutFromText(const QString &text);
std::optional<StaffLayout> staffLayoutFromRawValue(const QString &raw);
QString rawValue(StaffLayout layout);

/// Ordered top to bottom by raw value.
enum class RegisterStaff { trebleUp15 = 0, treble = 1, bass = 2, bassDown15 = 3 };

inline constexpr std::array<RegisterStaff, 4> allRegisterStaves{
    RegisterStaff::trebleUp15, RegisterStaff::treble, RegisterStaff::bass, RegisterStaff::bassDown15};

std::optional<RegisterStaff> registerStaffFromRawValue(long long raw);

struct NotatedPitch;

/// 7 × octave + step; the alteration plays no part (B♯3 is 27, C♭4 is 28).
long long diatonicNumber(const NotatedPitch &pitch);
/// The register staff whose band holds a diatonic number.
RegisterStaff naturalStaff(long long diatonic);
RegisterStaff naturalStaff(const NotatedPitch &pitch);
