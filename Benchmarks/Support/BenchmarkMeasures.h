#pragma once

// Small measuring aids the benchmark programs share.

#include <malloc.h>

#include <chrono>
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

/// The seconds `body` took.
template <typename Body> double timed(Body body)
{
    const auto started = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}
