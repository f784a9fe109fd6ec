/*
 * Maps window kinds to names and back, and computes the window samples in double precision before
 * narrowing them to float. The kind's number links these parts: it indexes the name table and
 * selects the formula.
 */
#include "TesselWindow.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

// The order must match the values of TesselWindowKind, since the index is cast to the kind.
constexpr std::array<const char16_t *, 5> kindNames = {u"Rectangular", u"Hann", u"Hamming", u"Blackman", u"Gauss"};

} // namespace

bool TesselWindow::kindFromName(QStringView name, TesselWindowKind *kind)
{
    // On failure `*kind` stays untouched; names must match exactly, including case.
    if (!kind || name.isNull())
        return false;
    for (std::size_t i = 0; i < kindNames.size(); ++i) {
        if (name == QStringView(kindNames[i])) {
            *kind = static_cast<TesselWindowKind>(i);
            return true;
        }
    }
    return false;
}

QString TesselWindow::nameForKind(int kind)
{
    // An unknown kind is named as Hann here, whereas fill refuses it.
    if (kind < 0 || kind >= static_cast<int>(kindNames.size()))
        kind = TesselWindowHann;
    return QString::fromUtf16(kindNames[static_cast<std::size_t>(kind)]);
}

bool TesselWindow::fill(float *window, std::size_t size, int kind, double gaussWidth)
{
    const double n = static_cast<double>(size);
    // Dividing by N, not N - 1, makes the cosine windows periodic: Hann of size 4 is 0, 0.8165,
    // 1.633, 0.8165.
    const double step = 2.0 * std::numbers::pi / n;
    switch (kind) {
    case TesselWindowRectangular:
        std::fill(window, window + size, 1.0f);
        return true;
    case TesselWindowHann:
        // The factor is about √(2/3), which brings the mean square of the window to 1: 0.6667 ×
        // 1.5.
        for (std::size_t i = 0; i < size; ++i)
            window[i] = static_cast<float>(0.8165 * (1.0 - std::cos(step * static_cast<double>(i))));
        return true;
    case TesselWindowHamming:
        for (std::size_t i = 0; i < size; ++i)
            window[i] = static_cast<float>(0.54 - 0.46 * std::cos(step * static_cast<double>(i)));
        return true;
    case TesselWindowBlackman:
        for (std::size_t i = 0; i < size; ++i) {
            const double x = step * static_cast<double>(i);
            window[i] = static_cast<float>(0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x));
        }
        return true;
    case TesselWindowGauss: {
        // Size 1 would otherwise give a centre and sigma of 0, and so 0 / 0.
        const double centre = size < 2 ? 1.0 : (n - 1.0) / 2.0;
        // Zero, negative and NaN widths become 0.4 before clamping. Size 5 with width 0.5 has
        // centre 2 and sigma 1, so its ends are exp(-2) = 0.135.
        const double width = std::clamp(gaussWidth > 0 ? gaussWidth : 0.4, 0.05, 0.5);
        const double sigma = centre * width;
        for (std::size_t i = 0; i < size; ++i) {
            const double z = (static_cast<double>(i) - centre) / sigma;
            window[i] = static_cast<float>(std::exp(-0.5 * z * z));
        }
        return true;
    }
    default:
        return false;
    }
}
