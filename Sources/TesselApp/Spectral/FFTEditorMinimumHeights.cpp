/*
 * Hands out minimum window heights from a cache keyed by preview flag, font adjustment and width
 * step, calling the supplied measure function only when neither a stored height nor one derived
 * from the no-preview layout will do.
 */
#include "TesselApp/Spectral/FFTEditorMinimumHeights.h"

#include <algorithm>
#include <cmath>

double FFTEditorMinimumHeights::quantisedWidth(double width)
{
    // A width of 1190 becomes 1180, while 850 becomes 840 and is then raised to 900.
    return std::max(std::floor(width / 20) * 20, minimumWidth);
}

QString FFTEditorMinimumHeights::key(bool hasPreview, long long fontAdjustment, double width)
{
    return QString::fromLatin1(hasPreview ? "true" : "false") + QLatin1Char('/') + QString::number(fontAdjustment)
        + QLatin1Char('/') + QString::number(static_cast<long long>(quantisedWidth(width)));
}

double FFTEditorMinimumHeights::height(bool hasPreview, long long fontAdjustment, double width, double screenHeight,
    const std::function<double(double)> &measure)
{
    const QString k = key(hasPreview, fontAdjustment, width);
    if (auto it = m_heights.constFind(k); it != m_heights.constEnd())
        return std::min(screenHeight, *it);
    if (hasPreview) {
        if (auto it = m_heights.constFind(key(false, fontAdjustment, width)); it != m_heights.constEnd())
            return std::min(screenHeight, *it + previewExtra);
    }
    const double measured = std::ceil(measure(quantisedWidth(width)));
    ++m_measurements;
    // Stored before capping, so a later call with a taller screen still gets the full height.
    m_heights.insert(k, measured);
    return std::min(screenHeight, measured);
}

FFTEditorMinimumHeights &FFTEditorMinimumHeights::shared()
{
    static FFTEditorMinimumHeights heights;
    return heights;
}
