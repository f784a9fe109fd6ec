/*
 * Converts between hertz and a 0…1 position on a linear or logarithmic axis, and moves the visible
 * range lowHz…highHz along it. zoom and frame do their arithmetic in positions and turn the result
 * back with hz, so one calculation serves both kinds of axis, while show works in hertz. zoom
 * takes its lower limit from minimumSpan.
 */
#include "TesselApp/Spectral/FFTFrequencyAxis.h"

#include <algorithm>
#include <cmath>

namespace {

/// NaN counts as the lower end.
double clampFinite(double value, double lo, double hi)
{
    // std::clamp hands NaN back unchanged, and converting that to an integer is undefined.
    if (std::isnan(value))
        return lo;
    return std::clamp(value, lo, hi);
}

std::int64_t toIndex(double value, std::int64_t lo, std::int64_t hi)
{
    return static_cast<std::int64_t>(clampFinite(value, static_cast<double>(lo), static_cast<double>(hi)));
}

} // namespace

double FFTFrequencyAxis::topHz() const
{
    return sampleRate * static_cast<double>(binCount) / static_cast<double>(fftSize);
}

double FFTFrequencyAxis::position(double h) const
{
    const double t = topHz();
    // The floors of 20 and 21 Hz keep the logarithms finite and the divisor above zero.
    if (logarithmic)
        return std::log(std::max(h, 20.0) / 20.0) / std::log(std::max(t, 21.0) / 20.0);
    return h / std::max(t, 1.0);
}

double FFTFrequencyAxis::hz(double p) const
{
    const double t = topHz();
    if (logarithmic)
        return 20.0 * std::pow(std::max(t, 21.0) / 20.0, p);
    return std::max(t, 1.0) * p;
}

std::pair<std::int64_t, std::int64_t> FFTFrequencyAxis::visibleBins() const
{
    const auto perHz = static_cast<double>(fftSize) / sampleRate;
    // At 48000 Hz and an fftSize of 2048 a bin is 23.4375 Hz wide, so 1000…2000 Hz gives 42.67 and
    // 85.33, hence bins 42 up to but excluding 86.
    std::int64_t lo = toIndex(std::floor(lowHz * perHz), 0, binCount - 1);
    lo = std::max<std::int64_t>(std::min(lo, binCount - 1), 0);
    const std::int64_t hi = std::min(binCount, toIndex(std::ceil(highHz * perHz), 0, binCount));
    return {lo, std::max(hi, lo + 1)};
}

double FFTFrequencyAxis::minimumSpan() const
{
    const auto bin = sampleRate / static_cast<double>(fftSize);
    const double l = std::max(lowHz / bin, 1.0);
    const double d = position(bin * (l + 4)) - position(bin * l);
    return std::isfinite(d) ? std::max(d, 0.0005) : 0.0005;
}

void FFTFrequencyAxis::zoom(double k, std::optional<double> anchorPosition)
{
    const double m0 = minimumSpan();
    const double lo = std::min(position(lowHz), position(highHz));
    const double hi = std::max(position(highHz), lo);
    const double s = hi - lo;
    const double n = clampFinite(std::min(std::max(s * k, m0), 1.0), m0, 1.0);
    const double r = clampFinite(anchorPosition ? *anchorPosition : lo + s / 2, 0.0, 1.0);
    const double t = s > 0 ? clampFinite((r - lo) / s, 0.0, 1.0) : 0.5;
    // Keeps the anchor at the same fraction of the range: 0.2…0.6 with factor 0.5 and anchor 0.3
    // becomes 0.25…0.45. Near the top the range shifts down instead of shrinking.
    const double low = std::min(std::max(1 - n, 0.0), std::max(r - n * t, 0.0));
    const double high = std::min(low + n, 1.0);
    lowHz = hz(low);
    highHz = hz(high);
}

void FFTFrequencyAxis::show(double fromHz, double toHz)
{
    const double top = logarithmic ? std::max(topHz(), 21.0) : std::max(topHz(), 1.0);
    const double bottom = logarithmic ? 20.0 : 0.0;
    lowHz = std::min(std::max(fromHz, bottom), top);
    highHz = std::min(std::max(toHz, lowHz), top);
    // At least one bin stays visible, even if that passes the top.
    highHz = std::max(highHz, lowHz + sampleRate / static_cast<double>(fftSize));
}

void FFTFrequencyAxis::frame(std::int64_t lo, std::int64_t hi)
{
    const auto bin = sampleRate / static_cast<double>(fftSize);
    const double pLo = position(bin * static_cast<double>(std::max<std::int64_t>(lo, 0)));
    // hi is included, so its upper edge is where bin hi + 1 starts.
    const double pHi = position(bin * static_cast<double>(hi + 1));
    const double m0 = minimumSpan();
    const double g = std::max(0.1 * (pHi - pLo), m0 / 2);
    const double low = clampFinite(pLo - g, 0.0, 1.0);
    const double high = std::min(std::max(pHi + g, low + m0), 1.0);
    lowHz = hz(low);
    highHz = hz(high);
}
