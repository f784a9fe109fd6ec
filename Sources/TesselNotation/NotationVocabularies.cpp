/*
 * Turns raw texts and numbers into the enums the notation steps use and back again, and assigns
 * pitches to register staves. The parsers that return an optional reject unknown input, while
 * staffLayoutFromText falls back to one staff. Staff choice goes through diatonicNumber, so an
 * accidental does not move a note to another staff.
 */
#include "TesselNotation/NotationVocabularies.h"

#include "TesselNotation/PitchSpelling.h"

namespace {

const QString &byRangeText()
{
    static const QString text = QStringLiteral("by range (up to 4 staves)");
    return text;
}

} // namespace

std::optional<ShortEventHandling> shortEventHandlingFromRawValue(const QString &raw)
{
    if (raw == u"keep")
        return ShortEventHandling::keep;
    if (raw == u"omit")
        return ShortEventHandling::omit;
    if (raw == u"grace")
        return ShortEventHandling::graceNote;
    return std::nullopt;
}

QString rawValue(ShortEventHandling handling)
{
    switch (handling) {
    case ShortEventHandling::keep:
        return QStringLiteral("keep");
    case ShortEventHandling::omit:
        return QStringLiteral("omit");
    case ShortEventHandling::graceNote:
        break;
    }
    return QStringLiteral("grace");
}

StaffLayout staffLayoutFromText(const QString &text)
{
    return text == byRangeText() ? StaffLayout::byRange : StaffLayout::singleStaff;
}

std::optional<StaffLayout> staffLayoutFromRawValue(const QString &raw)
{
    if (raw == byRangeText())
        return StaffLayout::byRange;
    if (raw == u"single staff")
        return StaffLayout::singleStaff;
    return std::nullopt;
}

QString rawValue(StaffLayout layout)
{
    return layout == StaffLayout::byRange ? byRangeText() : QStringLiteral("single staff");
}

std::optional<RegisterStaff> registerStaffFromRawValue(long long raw)
{
    // The range is checked before the cast, because staff values are also used as indices into
    // arrays of four.
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return static_cast<RegisterStaff>(raw);
}

long long diatonicNumber(const NotatedPitch &pitch)
{
    return 7LL * pitch.octave + pitch.step;
}

RegisterStaff naturalStaff(long long diatonic)
{
    // The bands are contiguous and tested from the top: 46 is G6, 28 is C4 and 11 is G1, so 27
    // (B3) falls through to bass.
    if (diatonic >= 46)
        return RegisterStaff::trebleUp15;
    if (diatonic >= 28)
        return RegisterStaff::treble;
    if (diatonic >= 11)
        return RegisterStaff::bass;
    return RegisterStaff::bassDown15;
}

RegisterStaff naturalStaff(const NotatedPitch &pitch)
{
    return naturalStaff(diatonicNumber(pitch));
}
