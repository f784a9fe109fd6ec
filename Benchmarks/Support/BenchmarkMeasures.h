#pragma once

// Small measuring aids the benchmark programs share (timing is in BenchmarkTiming.h).

#include <malloc.h>

#include <cstddef>
#include <cstdint>

/// A deterministic stream of numbers, so that every run measures the same data.
struct BenchmarkRandom
{
    std::uint64_t state;
    explicit BenchmarkRandom(std::uint64_t seed)
        : state(seed)
    { }
    std::uint64_t next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 11;
    }
    /// In [0, 1).
    double unit() { return double(next()) / double(1ull << 53); }
};

/// The bytes the heap has handed out (small blocks and mapped ones).
inline size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}
