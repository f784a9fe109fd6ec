/*
 * Selects a frame's loudest bins by insertion into the caller's arrays in one pass, without
 * allocating.
 */
#include "TesselPlugins/Pitch/TOTopBinsInFrame.h"

#include <TesselCore/ObjectModel/FFT.h>

unsigned TOTopBinsInFrame(const FFT &fft, std::uint64_t frame, unsigned count, unsigned *bins, float *magnitudes)
{
    const std::uint64_t binCount = fft.binCount();
    if (count == 0 || frame >= fft.frameCount() || binCount == 0)
        return 0;
    const auto *row = reinterpret_cast<const float *>(fft.magnitudeData().data()) + frame * binCount;
    unsigned stored = 0;
    for (std::uint64_t bin = 0; bin < binCount; ++bin) {
        const float value = row[bin];
        // Once full, a bin must beat the quietest kept entry, so ties keep the earlier bin. The
        // early return for a zero count keeps this index valid.
        if (stored == count && !(value > magnitudes[stored - 1]))
            continue;
        // A full list overwrites its last slot, dropping the quietest.
        unsigned position = stored < count ? stored++ : count - 1;
        while (position > 0 && value > magnitudes[position - 1]) {
            bins[position] = bins[position - 1];
            magnitudes[position] = magnitudes[position - 1];
            --position;
        }
        bins[position] = static_cast<unsigned>(bin);
        magnitudes[position] = value;
    }
    return stored;
}
