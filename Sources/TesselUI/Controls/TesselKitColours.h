#pragma once

#include <QtGui/QColor>
#include <QtGui/QPalette>

/// The foreground colours every painted control of the kit takes from its palette.
namespace TesselKitColours {

inline QColor primary(const QPalette &palette)
{
    return palette.color(QPalette::WindowText);
}

inline QColor secondary(const QPalette &palette)
{
    QColor colour = primary(palette);
    colour.setAlphaF(colour.alphaF() * 0.55f);
    return colour;
}

/// The faintest text colour that still reads (3:1) on the dark palette's window and button
/// backgrounds: hints and placeholders.
inline QColor tertiary(const QPalette &palette)
{
    QColor colour = primary(palette);
    colour.setAlphaF(colour.alphaF() * 0.45f);
    return colour;
}

/// The colour at a further opacity.
inline QColor faded(QColor colour, double opacity)
{
    colour.setAlphaF(float(double(colour.alphaF()) * opacity));
    return colour;
}

} // namespace TesselKitColours
