/*
 * Computes the width of a symbol at a given label size from the proportions of its bundled SVG.
 */
#include "Inspector/InspectorFileRowFit.h"

#include <QtSvg/QSvgRenderer>

#include <algorithm>
#include <optional>

namespace InspectorFileRowFit {

double linkIconWidth(double adjustment)
{
    // An adjustment of -6 gives 4, raised to 6, which is 7.8 wide at the fallback ratio.
    const double size = std::max(adjustment + 10, 6.0);
    // The file is read on the first call only, and a failed read is kept too, so the fallback then
    // holds for the whole run.
    static const std::optional<double> aspect = []() -> std::optional<double> {
        QSvgRenderer renderer(QStringLiteral(":/TesselUI/symbols/link.svg"));
        const QSizeF natural = renderer.viewBoxF().size();
        if (!renderer.isValid() || natural.isEmpty())
            return std::nullopt;
        return natural.width() / natural.height();
    }();
    return aspect ? *aspect * size : 1.3 * size;
}

} // namespace InspectorFileRowFit
