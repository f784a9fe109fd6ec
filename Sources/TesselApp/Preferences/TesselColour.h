#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <optional>

class QColor;

/// A colour as settings and documents keep it: red, green, blue and opacity as doubles in the sRGB
/// space, not clamped. It stays exact through a store and back; QColor (which rounds components to
/// 16 bits) is made from it only for drawing.
struct TesselColour
{
    double red = 0;
    double green = 0;
    double blue = 0;
    double opacity = 1;

    /// The colour of a hexadecimal text: white space at both ends is ignored, then one leading "#",
    /// then exactly 6 (RRGGBB, opaque) or 8 (RRGGBBAA) hexadecimal digits; each byte ÷ 255. Any other
    /// text gives none.
    static std::optional<TesselColour> fromHex(QStringView text);

    /// For drawing only.
    QColor toQColor() const;

    friend bool operator==(const TesselColour &, const TesselColour &) = default;
};
