/*
 * Stores an opacity as a dynamic property on a widget and multiplies the stored values up the
 * parent chain at paint time, so children need no copy.
 */
#include "Container/PaintOpacity.h"

#include <QtCore/QVariant>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>

namespace {
constexpr const char *property = "tesselPaintOpacity";
}

void PaintOpacity::set(QWidget &widget, double opacity)
{
    const double clamped = std::isnan(opacity) ? 1.0 : std::clamp(opacity, 0.0, 1.0);
    const QVariant before = widget.property(property);
    // A widget without the property already counts as 1, so setting 1 there stores nothing.
    if (before.isValid() ? before.toDouble() == clamped : clamped == 1.0)
        return;
    widget.setProperty(property, clamped);
    widget.update();
}

double PaintOpacity::of(const QWidget &widget)
{
    double opacity = 1;
    for (const QWidget *at = &widget; at; at = at->parentWidget())
        if (const QVariant given = at->property(property); given.isValid())
            opacity *= given.toDouble();
    return opacity;
}
