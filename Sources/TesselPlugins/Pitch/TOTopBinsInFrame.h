#pragma once

#include <cstdint>

class FFT;

/// The `count` loudest bins of a frame, loudest first, with their magnitudes; the number written.
/// A bin enters or moves ahead only when strictly louder, so among equals the lower bin comes first.
unsigned TOTopBinsInFrame(const FFT &fft, std::uint64_t frame, unsigned count, unsigned *bins, float *magnitudes);
