#pragma once

class QWidget;

/// The opacity a view and everything inside it paint at, set on any ancestor. Each view sets it on
/// its own painter, so a dimmed layer costs no offscreen pass; a graphics effect per layer renders
/// every layer into a picture of its own on each repaint, which a strip of hundreds of layers cannot
/// afford.
class PaintOpacity
{
public:
    /// Clamped to 0…1; a value that is no number paints opaque. Repaints the widget when it changes.
    static void set(QWidget &widget, double opacity);
    /// The product of what `widget` and its ancestors were given; 1 when none was.
    static double of(const QWidget &widget);
};
