#pragma once

#include <QtCore/QByteArray>
#include <QtGui/QImage>

#include <array>
#include <cstdint>

/// The faint paper texture of large backgrounds: a seamless blurred grain tile with short curved
/// fibres drawn over it, made deterministically so the same size and scale always give the same
/// bytes. The two possible grain tiles are made once per process and shared.
namespace NoiseTexture {

constexpr int tileSize = 1024;
constexpr std::uint64_t grainSeed = 0x54455353454CULL;
constexpr std::uint64_t fibreSeed = 0xF1B2E5ULL;

/// splitmix64: the state advances before each output.
struct SplitMix64
{
    std::uint64_t state;

    std::uint64_t next()
    {
        state += 0x9E3779B97F4A7C15ULL;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    /// A uniform number in [0, 1) from one output.
    double uniform() { return double(next() >> 11) * 0x1.0p-53; }
};

/// 4096 standard normal quantiles at (i + 0.5) / 4096.
const std::array<float, 4096> &gaussianTable();

/// 2 at scale 2 and above, else 1.
inline int grainKey(double scale)
{
    return scale >= 2 ? 2 : 1;
}

/// The byte of a blurred grain value at the key's gain: 0.5 is the mean grey.
inline unsigned char grainByte(float blurred, float gain)
{
    const float x = gain * blurred + 0.5f;
    return x >= 1.0f ? 255 : static_cast<unsigned char>((x > 0.0f ? x : 0.0f) * 255.0f + 0.5f);
}

/// The grain of one key: 1024 × 1024 grey bytes, row by row, repeating seamlessly. Any thread.
const QByteArray &grainTile(double scale);

/// The number of fibres on W × H pixels at a scale: about one per 120 square points.
std::int64_t fibreCount(int width, int height, double scale);

/// The W × H grey bytes of the texture: the tile repeated, then the fibres.
QByteArray paperBytes(int width, int height, double scale);

/// The texture as a grey image; null when a side is below 1 pixel. Scales below 1 count as 1.
QImage makeImage(int width, int height, double scale);

/// Walks every fibre's steps with their cosines and sines but deposits nothing: the measure the
/// texture's cost is held against. Returns a sum so the walk is not optimised away.
double walkFibres(int width, int height, double scale);

} // namespace NoiseTexture
