/*
 * Turns a font role into a system font with a pixel size and weight, swaps in a fixed-pitch font
 * where digits differ in width, and ties a role to a widget. The tie is a TesselFontApplier child
 * of the widget, which calls back into tesselFont each time it applies.
 */
#include "Text/TesselFont.h"

#include "Text/TesselFontApplier.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetricsF>
#include <QtWidgets/QWidget>

#include <algorithm>

namespace {
struct RoleLook
{
    int size;
    QFont::Weight weight;
};

RoleLook look(TesselFontRole role)
{
    switch (role) {
    case TesselFontRole::title:
        return {11, QFont::DemiBold};
    case TesselFontRole::label:
        return {10, QFont::Medium};
    case TesselFontRole::value:
    case TesselFontRole::detail:
        break;
    }
    return {role == TesselFontRole::value ? 10 : 9, QFont::Normal};
}
} // namespace

QFont tesselFont(TesselFontRole role, int adjustment, std::optional<QFont::Weight> weight)
{
    const RoleLook base = look(role);
    QFont font = QFontDatabase::systemFont(
        role == TesselFontRole::value ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
    // Summed wide so that no adjustment overflows; above 1,000 no text would fit any window.
    const qint64 size = qint64(base.size) + adjustment;
    // A title adjusted by 3 gets 14, while a detail adjusted by -5 comes to 4 and is raised to 6.
    // Clamping before the cast keeps the value within int.
    font.setPixelSize(static_cast<int>(std::clamp<qint64>(size, 6, 1000)));
    font.setWeight(weight.value_or(base.weight));
    return font;
}

QFont withTabularDigits(const QFont &font)
{
    const QFontMetricsF metrics(font);
    const double zero = metrics.horizontalAdvance(u'0');
    bool tabular = true;
    for (char16_t digit = u'1'; digit <= u'9' && tabular; ++digit)
        tabular = metrics.horizontalAdvance(QChar(digit)) == zero;
    if (tabular)
        return font;
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A font whose size was set in points reports a pixel size of -1, so its size is carried over
    // in points instead.
    if (font.pixelSize() > 0)
        fixed.setPixelSize(font.pixelSize());
    else
        fixed.setPointSizeF(font.pointSizeF());
    fixed.setWeight(font.weight());
    return fixed;
}

void applyTesselFont(QWidget *widget, TesselFontRole role, std::optional<QFont::Weight> weight)
{
    // Reusing the widget's applier keeps a second call from leaving two of them that set competing
    // fonts.
    if (auto *applier = widget->findChild<TesselFontApplier *>(QString(), Qt::FindDirectChildrenOnly))
        applier->setRole(role, weight);
    else
        (new TesselFontApplier(widget, role, weight))->apply();
}
