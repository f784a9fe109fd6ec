#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

/// The ring of Csound's rendered output as it lies in memory: this header, then capacity × channels
/// floats interleaved frame by frame. It may be shared between processes (the Csound host writes, Tessel's
/// audio thread reads), so it holds only lock-free atomics and plain numbers, and nothing points.
struct TesselCsoundRingHeader
{
    static constexpr std::uint32_t expectedMagic = 0x54435247; // "TCRG"
    std::uint32_t magic = expectedMagic;
    std::uint32_t capacity = 0;
    std::uint32_t channels = 0;
    std::uint32_t leadFrames = 0;
    /// Total frames ever written (a running count, not an index); the writer's only.
    alignas(64) std::atomic<std::uint64_t> written{0};
    /// Total frames ever consumed, owed frames that were dropped included; the reader's only.
    alignas(64) std::atomic<std::uint64_t> read{0};
    alignas(64) std::atomic<std::uint32_t> finished{0};
    /// Csound's score time after the last block, as the bits of a double.
    std::atomic<std::uint64_t> scoreTimeBits{0};
    /// Steady-clock (CLOCK_MONOTONIC) nanoseconds at which the writer entered Csound; 0 when outside.
    std::atomic<std::int64_t> callStarted{0};

    static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

    static constexpr std::size_t samplesOffset() { return (sizeof(TesselCsoundRingHeader) + 63) / 64 * 64; }
    static std::size_t bytesFor(std::uint32_t capacity, std::uint32_t channels)
    {
        return samplesOffset() + std::size_t(capacity) * channels * sizeof(float);
    }
    float *samples() { return reinterpret_cast<float *>(reinterpret_cast<char *>(this) + samplesOffset()); }
    const float *samples() const
    {
        return reinterpret_cast<const float *>(reinterpret_cast<const char *>(this) + samplesOffset());
    }
    std::uint64_t available() const
    {
        return written.load(std::memory_order_acquire) - read.load(std::memory_order_acquire);
    }
};

namespace TesselCsoundRing {

/// The reader's copy: `frames` frames into `channelCount` planar buffers. Owed frames are dropped
/// first as far as they have arrived; what is missing is silence, owed and counted in `underruns` unless
/// the writer has finished. Answers the frames copied. Allocates nothing, takes no lock.
unsigned read(TesselCsoundRingHeader &ring, unsigned frames, float *const *buffers, unsigned channelCount,
    unsigned &owedFrames, std::atomic<std::uint64_t> &underruns);

} // namespace TesselCsoundRing
