#pragma once

#include "Values/HexColour.h"

#include <QtGui/QColor>

/// The fixed colours of event cards, made once and shared; the application reads the two fills.
namespace ContainerColours {

namespace Detail {
inline QColor fixed(QStringView hex, double red, double green, double blue)
{
    if (const std::optional<QColor> colour = HexColour::fromHex(hex))
        return *colour;
    return QColor::fromRgbF(float(red), float(green), float(blue));
}
} // namespace Detail

/// The paper of a card that has no other fill.
inline const QColor &cardFill()
{
    static const QColor colour = Detail::fixed(u"f0ead6", 0.94, 0.92, 0.84);
    return colour;
}

/// The fill of a muted card: standard gray at opacity 0.4.
inline QColor mutedFill()
{
    QColor colour(Qt::gray);
    colour.setAlphaF(0.4f);
    return colour;
}

/// The thin outline of cards when no stroke colour is configured.
inline const QColor &darkPerimeter()
{
    static const QColor colour = Detail::fixed(u"777773", 0.47, 0.47, 0.45);
    return colour;
}

/// The ring of alias cards when no link colour is configured.
inline const QColor &aliasPerimeter()
{
    static const QColor colour = Detail::fixed(u"40E0D0", 0.25, 0.88, 0.82);
    return colour;
}

/// The lock glyph.
inline const QColor &lockedPerimeter()
{
    static const QColor colour = Detail::fixed(u"C0392B", 0.75, 0.22, 0.17);
    return colour;
}

inline constexpr double selectedPerimeterWidth = 1.0;
inline constexpr double selectedPointPerimeterWidth = 2.5;

/// The opaque complement of the colour's red, green and blue.
inline QColor invertedColour(const QColor &colour)
{
    const QColor rgb = colour.toRgb();
    return QColor::fromRgbF(1.0f - rgb.redF(), 1.0f - rgb.greenF(), 1.0f - rgb.blueF());
}

} // namespace ContainerColours
