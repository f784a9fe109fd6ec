#pragma once

#include <cstdint>
#include <optional>

/// The visible frequency range of the spectral editor on a 0…1 scale of the whole spectrum (20 Hz
/// at the bottom of a logarithmic axis, 0 Hz of a linear one; the top is sampleRate × binCount /
/// fftSize). Non-finite inputs are clamped before any integer conversion.
struct FFTFrequencyAxis
{
    std::int64_t binCount = 1;
    double sampleRate = 1;
    std::int64_t fftSize = 1;
    bool logarithmic = false;
    double lowHz = 0;
    double highHz = 0;

    /// sampleRate × binCount / fftSize.
    double topHz() const;
    double position(double hz) const;
    double hz(double position) const;
    /// Half-open, never empty.
    std::pair<std::int64_t, std::int64_t> visibleBins() const;
    void zoom(double factor, std::optional<double> anchorPosition = std::nullopt);
    void show(double fromHz, double toHz);
    /// Makes the closed bin range lo…hi visible with margins.
    void frame(std::int64_t lo, std::int64_t hi);
    /// The narrowest visible span: four bins at the current low edge, at least 0.0005.
    double minimumSpan() const;

    friend bool operator==(const FFTFrequencyAxis &, const FFTFrequencyAxis &) = default;
};
