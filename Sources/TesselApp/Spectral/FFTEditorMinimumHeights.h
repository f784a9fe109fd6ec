#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>

#include <functional>

/// The minimum content heights of the spectral editor window, measured once per preview flag, font
/// adjustment and width step of 20 points for the whole run.
class FFTEditorMinimumHeights
{
public:
    static constexpr double minimumWidth = 900;
    /// The height a preview's meter adds to a layout measured without it.
    static constexpr double previewExtra = 141;

    static double quantisedWidth(double width);
    /// "true/0/1180".
    static QString key(bool hasPreview, long long fontAdjustment, double width);
    /// The cached height, else one derived from the measurement without a preview, else a new
    /// measurement at the quantised width (rounded up); never above `screenHeight`.
    double height(bool hasPreview, long long fontAdjustment, double width, double screenHeight,
        const std::function<double(double width)> &measure);
    int measurements() const { return m_measurements; }

    static FFTEditorMinimumHeights &shared();

private:
    QHash<QString, double> m_heights;
    int m_measurements = 0;
};
