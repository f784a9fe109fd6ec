#pragma once

// Little-endian loads and stores at byte offsets, never through a struct laid over the bytes:
// the format's fields are not aligned (the frame rate sits at offset 20). Not for use outside
// this library.

#include <bit>
#include <cstdint>
#include <cstring>

namespace VideoFrameCacheBytes {

static_assert(std::endian::native == std::endian::little, "the loads below assume a little-endian machine");

inline std::uint32_t loadU32(const char *at)
{
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

inline std::int32_t loadI32(const char *at)
{
    std::int32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

inline std::int64_t loadI64(const char *at)
{
    std::int64_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

inline double loadF64(const char *at)
{
    double value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <typename T> inline void store(char *at, T value)
{
    std::memcpy(at, &value, sizeof value);
}

} // namespace VideoFrameCacheBytes
