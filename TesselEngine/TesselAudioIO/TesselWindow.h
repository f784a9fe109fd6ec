#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <cstddef>

/// The analysis windows. Values outside 0...4 may reach the name functions (which answer "Hann").
enum TesselWindowKind : int {
    TesselWindowRectangular = 0,
    TesselWindowHann = 1,
    TesselWindowHamming = 2,
    TesselWindowBlackman = 3,
    TesselWindowGauss = 4,
};

/// The Gauss width the shorter forms pass and callers offer by default.
inline constexpr double TesselGaussWindowDefaultWidth = 0.4;

/// Window names and the one window generator that analysis and synthesis share.
class TesselWindow
{
public:
    /// The kind named exactly (case-sensitive) "Rectangular", "Hann", "Hamming", "Blackman" or
    /// "Gauss"; false, writing nothing, for any other name or a null `kind`.
    static bool kindFromName(QStringView name, TesselWindowKind *kind);
    /// The kind's name; "Hann" for any value outside 0...4.
    static QString nameForKind(int kind);

    /// Fills `size` floats with the periodic window (denominator N, not N - 1): Hann is
    /// 0.8165 (1 - cos) with its peak 1.633 at N/2, Hamming 0.54 - 0.46 cos, Blackman
    /// 0.42 - 0.5 cos + 0.08 cos 2x; Gauss is centred at (N - 1)/2 (1 below N = 2) with sigma =
    /// centre × width, the width 0.4 when not above 0 and clamped to 0.05...0.5. Values are
    /// computed in double. Answers false, leaving the buffer as it was, for a kind outside 0...4.
    static bool fill(float *window, std::size_t size, int kind, double gaussWidth);
};
