#pragma once

#include "TesselWindow.h"

#include <TesselCore/TCByteBlock.h>

#include <QtCore/QByteArrayView>

#include <cstdint>

/// The inverse of TesselSTFT: rebuilds every frame from its magnitude and phase planes, inverts it
/// and joins the frames by windowed overlap-add divided by the summed squared window. With the
/// analysis' size, hop and window the input comes back up to float rounding wherever the summed
/// squared window exceeds 1e-6. Stateless; calls may run at once on any thread.
class TesselISTFT
{
public:
    /// N + frameCount × hopSize float samples (the last hop always 0), or a null block when the
    /// geometry is wrong (N not a power of two from 2 up, no frames, hop 0, binCount not N/2 + 1,
    /// a plane shorter than frameCount × binCount floats; longer planes are fine), the window kind
    /// is outside 0...4, or memory is short.
    static TCByteBlock samplesFromMagnitudes(QByteArrayView magnitudes, QByteArrayView phases, std::uint64_t frameCount,
        std::uint32_t binCount, std::uint32_t fftSize, std::uint32_t hopSize, TesselWindowKind window,
        double windowWidth = TesselGaussWindowDefaultWidth);
};
