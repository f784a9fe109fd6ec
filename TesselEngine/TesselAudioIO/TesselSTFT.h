#pragma once

#include "TesselSTFTResult.h"
#include "TesselWindow.h"

#include <QtCore/QByteArrayView>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

/// Short-time Fourier analysis of a mono float stream, and the complex mean of several analyses.
/// Stateless apart from the plane threshold; calls may run at once on different threads. Failures
/// (bad geometry, memory or disk space short) answer null. No exception leaves these operations.
class TesselSTFT
{
public:
    using Progress = std::function<void(double fraction)>;
    using Results = std::vector<std::shared_ptr<const TesselSTFTResult>>;

    /// Analyses `samples` (32-bit floats, machine order; fewer than 4 bytes give empty planes) in
    /// frames of `fftSize` N (a power of two from 2 to 32768) every `hopSize` samples (0 means
    /// N/4; below 2 means 1). F = 1 when the stream is shorter than N (zero-padded), else
    /// (S - N) / hop + 1; no frame is padded at the end. Null for a bad N, a rate not above 0, a
    /// window kind outside 0...4 or a plane that cannot be made. `progress` is called after frame
    /// 0 and then every ceil(F / 200) frames, the last call with exactly 1.0.
    static std::shared_ptr<const TesselSTFTResult> analyzeMonoFloat32(QByteArrayView samples, double sampleRate,
        std::uint32_t fftSize, std::uint32_t hopSize, TesselWindowKind window,
        double windowWidth = TesselGaussWindowDefaultWidth, const Progress &progress = {});
    static std::shared_ptr<const TesselSTFTResult> analyzeMonoFloat32(QByteArrayView samples, double sampleRate,
        std::uint32_t fftSize, std::uint32_t hopSize, TesselWindowKind window, const Progress &progress);

    /// The complex mean (sum × 1/R) of analyses of equal geometry (frame and bin count, FFT and hop
    /// size, both planes complete); rates are not compared. One result answers that same object;
    /// an empty list, a mismatch or a plane that cannot be made answer null.
    static std::shared_ptr<const TesselSTFTResult> mixOfResults(const Results &results, const Progress &progress = {});

    static bool windowKindFromName(QStringView name, TesselWindowKind *kind)
    {
        return TesselWindow::kindFromName(name, kind);
    }
    static QString nameForWindowKind(int kind) { return TesselWindow::nameForKind(kind); }

    /// Planes of at least this many bytes are memory-mapped files (default 32 MiB). Process-wide;
    /// set it before analyses start.
    static std::atomic<std::uint64_t> mappedPlaneThreshold;
    static constexpr std::uint64_t defaultMappedPlaneThreshold = 33554432;
};
