#pragma once

#include <QtGui/QFont>

#include <optional>

class QWidget;

/// The four roles interface text is set in; a view names a role instead of a size.
enum class TesselFontRole { title, label, value, detail };

/// The role's base size plus the adjustment, never below 6; the given weight, else the role's own;
/// the fixed-pitch system font for `value`, the general one otherwise. One point is a logical pixel.
QFont tesselFont(TesselFontRole role, int adjustment = 0, std::optional<QFont::Weight> weight = std::nullopt);

/// `font` when its ten digits are of one width, else the fixed-pitch system font at its size and
/// weight: numbers that change in place then keep still.
QFont withTabularDigits(const QFont &font);

/// Sets the widget's font from the role and keeps it so: again whenever the adjustment of its
/// window's `TesselFontScope` changes or the widget moves to another window. A widget whose window
/// has no scope gets adjustment 0.
void applyTesselFont(QWidget *widget, TesselFontRole role, std::optional<QFont::Weight> weight = std::nullopt);
