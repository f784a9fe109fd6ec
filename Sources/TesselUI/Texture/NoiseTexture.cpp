// Built with -ffp-contract=off and without -ffast-math: the python peer checks these bytes.
#include "Texture/NoiseTexture.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace NoiseTexture {

namespace {

/// Acklam's rational approximation of the normal quantile, without refinement.
double normalQuantile(double p)
{
    static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
        1.383577518672690e+02, -3.066479806614716e+01, 2.506628277459239e+00};
    static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
        6.680131188771972e+01, -1.328068155288572e+01};
    static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
        -2.549732539343734e+00, 4.374664141464968e+00, 2.938163982698783e+00};
    static constexpr double d[]
        = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00, 3.754408661907416e+00};
    constexpr double low = 0.02425;
    constexpr double high = 1 - low;
    if (p < low) {
        const double q = std::sqrt(-2 * std::log(p));
        return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5])
            / ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    }
    if (p > high) {
        const double q = std::sqrt(-2 * std::log(1 - p));
        return -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5])
            / ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    }
    const double q = p - 0.5;
    const double r = q * q;
    return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q
        / (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
}

QByteArray makeTile(int key)
{
    constexpr int n = tileSize;
    const std::array<float, 4096> &table = gaussianTable();
    std::vector<float> field(std::size_t(n) * n);
    SplitMix64 generator{grainSeed};
    for (std::size_t index = 0; index < field.size();) {
        const std::uint64_t output = generator.next();
        for (int part = 0; part < 5 && index < field.size(); ++part, ++index)
            field[index] = table[(output >> (12 * part)) & 0xFFF];
    }
    const float a = key == 2 ? 2.0f : 6.0f;
    const float d = a + 2.0f;
    const float gain = 0.16f / ((a * a + 2.0f) / (d * d));

    std::vector<float> across(field.size());
    for (int row = 0; row < n; ++row) {
        const float *line = field.data() + std::size_t(row) * n;
        float *out = across.data() + std::size_t(row) * n;
        for (int column = 0; column < n; ++column) {
            const float left = line[(column + n - 1) % n];
            const float right = line[(column + 1) % n];
            out[column] = (left + right + a * line[column]) / d;
        }
    }
    QByteArray tile(qsizetype(field.size()), Qt::Uninitialized);
    auto *bytes = reinterpret_cast<unsigned char *>(tile.data());
    for (int row = 0; row < n; ++row) {
        const float *up = across.data() + std::size_t((row + n - 1) % n) * n;
        const float *line = across.data() + std::size_t(row) * n;
        const float *down = across.data() + std::size_t((row + 1) % n) * n;
        for (int column = 0; column < n; ++column) {
            const float v = (up[column] + down[column] + a * line[column]) / d;
            bytes[std::size_t(row) * n + column] = grainByte(v, gain);
        }
    }
    return tile;
}

struct Fibre
{
    int steps;
    float theta;
    float x;
    float y;
    float strength;
    float turn;
};

Fibre drawFibre(SplitMix64 &generator, int width, int height, float scale, float k)
{
    Fibre fibre{};
    const auto u = [&generator] { return float(generator.uniform()); };
    const float u1 = u();
    fibre.steps = std::max(1, static_cast<int>((6.0f * u1 + 3.0f) * scale * 4.0f));
    const float u2 = u();
    fibre.theta = 6.2831855f * u2 - 3.1415927f;
    fibre.x = float(width) * u();
    fibre.y = float(height) * u();
    const float polarity = (generator.next() & 1) == 0 ? 1.6f : -1.6f;
    const float u6 = u();
    fibre.strength = polarity * (0.5f + 0.5f * u6) * 0.25f * k;
    const float u7 = u();
    fibre.turn = (2.8f * u7 - 1.4f) / float(fibre.steps);
    return fibre;
}

float fibreK(float scale)
{
    return 0.5f + 0.5f * std::min(0.5f * scale, 1.0f);
}

/// floor without a library call: fibres stay within a few pixels of the image, far inside int.
inline int floorToInt(float value)
{
    const int truncated = static_cast<int>(value);
    return float(truncated) > value ? truncated - 1 : truncated;
}

inline float cosOf(float angle)
{
    return float(std::cos(double(angle)));
}
inline float sinOf(float angle)
{
    return float(std::sin(double(angle)));
}

} // namespace

const std::array<float, 4096> &gaussianTable()
{
    static const std::array<float, 4096> table = [] {
        std::array<float, 4096> values{};
        for (int i = 0; i < 4096; ++i)
            values[std::size_t(i)] = float(normalQuantile((double(i) + 0.5) / 4096.0));
        return values;
    }();
    return table;
}

const QByteArray &grainTile(double scale)
{
    static std::mutex tileLock;
    static std::map<int, std::unique_ptr<QByteArray>> tiles;
    const int key = grainKey(scale);
    const std::lock_guard<std::mutex> hold(tileLock);
    std::unique_ptr<QByteArray> &tile = tiles[key];
    if (!tile)
        tile = std::make_unique<QByteArray>(makeTile(key));
    return *tile;
}

std::int64_t fibreCount(int width, int height, double scale)
{
    return static_cast<std::int64_t>(double(width) * double(height) / (scale * scale) / 120.0);
}

namespace {

/// Rows per band: a band of the widest buffers stays within a core's own cache while its fibres land.
constexpr int bandRows = 64;

/// One fibre's walked steps in `positions`, and the pixels its deposits can reach.
struct WalkedFibre
{
    std::size_t first;
    int steps;
    float amount;
    int left;
    int right;
    int top;
    int bottom;
};

/// The bytes as floats: a table load instead of a conversion, which would wait on its register's last value.
constexpr std::array<float, 256> byteValues = [] {
    std::array<float, 256> values{};
    for (int i = 0; i < 256; ++i)
        values[std::size_t(i)] = float(i);
    return values;
}();

inline void deposit(unsigned char &pixel, float amount)
{
    const float value = std::clamp(byteValues[pixel] + amount, 0.0f, 255.0f);
    // Halves away from zero, as the sum in double would give (checked over every float up to 255):
    // from 0.5 up, value + 0.5 is exact or rounds within the same whole number; just below 0.5 it
    // could round up to 1, so those stay 0.
    pixel = value < 0.5f ? 0 : static_cast<unsigned char>(value + 0.5f);
}

/// Lays one step's four deposits on rows [top, bottom) and columns [0, width).
inline void layStep(unsigned char *bytes, int width, int top, int bottom, const float *at, float amount)
{
    const float px = at[0] - 0.5f;
    const float py = at[1] - 0.5f;
    const int i = floorToInt(px);
    const int j = floorToInt(py);
    const float fx = px - float(i);
    const float fy = py - float(j);
    const float weights[2][2] = {{amount * ((1.0f - fx) * (1.0f - fy)), amount * (fx * (1.0f - fy))},
        {amount * ((1.0f - fx) * fy), amount * (fx * fy)}};
    for (int dy = 0; dy < 2; ++dy) {
        const int row = j + dy;
        if (row < top || row >= bottom)
            continue;
        unsigned char *line = bytes + std::size_t(row) * width;
        for (int dx = 0; dx < 2; ++dx) {
            const int column = i + dx;
            if (column >= 0 && column < width)
                deposit(line[column], weights[dy][dx]);
        }
    }
}

/// How many fibres ahead of the one being laid its steps are fetched.
constexpr std::uint32_t prefetchAhead = 4;

/// The texture into `bytes` (W × H, rows packed). Deposits that meet on a pixel must land in fibre
/// order, each rounded; fibres scattered over a large buffer stall on memory, so every fibre is walked
/// once, then the buffer is filled band by band with the fibres that reach the band, in their order.
void paintPaper(unsigned char *bytes, int width, int height, double scale)
{
    const QByteArray &tile = grainTile(scale);
    const auto *grain = reinterpret_cast<const unsigned char *>(tile.constData());
    for (int row = 0; row < height; ++row) {
        const unsigned char *source = grain + std::size_t(row % tileSize) * tileSize;
        unsigned char *line = bytes + std::size_t(row) * width;
        for (int column = 0; column < width; column += tileSize)
            std::copy_n(source, std::min(tileSize, width - column), line + column);
    }

    const float fscale = float(scale);
    const float k = fibreK(fscale);
    SplitMix64 generator{fibreSeed};
    const std::int64_t count = fibreCount(width, height, scale);
    std::vector<WalkedFibre> fibres;
    fibres.reserve(std::size_t(count));
    std::vector<float> positions;
    positions.reserve(std::size_t(count) * 2 * std::size_t(36.0f * fscale + 1.0f));
    const int bands = (height + bandRows - 1) / bandRows;
    std::vector<std::uint32_t> bandStarts(std::size_t(bands) + 1, 0);
    for (std::int64_t f = 0; f < count; ++f) {
        Fibre fibre = drawFibre(generator, width, height, fscale, k);
        WalkedFibre walked{positions.size() / 2, fibre.steps, 255.0f * fibre.strength, 0, 0, 0, 0};
        constexpr float infinity = std::numeric_limits<float>::infinity();
        float minX = infinity, maxX = -infinity, minY = infinity, maxY = -infinity;
        for (int step = 0; step < fibre.steps; ++step) {
            fibre.theta = fibre.theta + fibre.turn;
            fibre.x = fibre.x + 0.25f * cosOf(fibre.theta);
            fibre.y = fibre.y + 0.25f * sinOf(fibre.theta);
            positions.push_back(fibre.x);
            positions.push_back(fibre.y);
            minX = std::min(minX, fibre.x);
            maxX = std::max(maxX, fibre.x);
            minY = std::min(minY, fibre.y);
            maxY = std::max(maxY, fibre.y);
        }
        // floor and the subtraction keep order, so the extremes of the positions bound every pixel.
        walked.left = floorToInt(minX - 0.5f);
        walked.right = floorToInt(maxX - 0.5f) + 1;
        walked.top = floorToInt(minY - 0.5f);
        walked.bottom = floorToInt(maxY - 0.5f) + 1;
        fibres.push_back(walked);
        const int top = std::max(walked.top, 0);
        const int bottom = std::min(walked.bottom, height - 1);
        if (top > bottom || walked.right < 0 || walked.left >= width)
            continue;
        for (int band = top / bandRows; band <= bottom / bandRows; ++band)
            ++bandStarts[std::size_t(band) + 1];
    }

    for (int band = 0; band < bands; ++band)
        bandStarts[std::size_t(band) + 1] += bandStarts[std::size_t(band)];
    std::vector<std::uint32_t> members(bandStarts.back());
    std::vector<std::uint32_t> filled(bandStarts.begin(), bandStarts.end() - 1);
    for (std::size_t f = 0; f < fibres.size(); ++f) {
        const WalkedFibre &walked = fibres[f];
        const int top = std::max(walked.top, 0);
        const int bottom = std::min(walked.bottom, height - 1);
        if (top > bottom || walked.right < 0 || walked.left >= width)
            continue;
        for (int band = top / bandRows; band <= bottom / bandRows; ++band)
            members[filled[std::size_t(band)]++] = std::uint32_t(f);
    }

    for (int band = 0; band < bands; ++band) {
        const int top = band * bandRows;
        const int bottom = std::min(height, top + bandRows);
        const std::uint32_t end = bandStarts[std::size_t(band) + 1];
        for (std::uint32_t m = bandStarts[std::size_t(band)]; m < end; ++m) {
            // The band's fibres lie far apart in the walked steps: fetch the steps and pixels of a few ahead.
            if (m + prefetchAhead < end) {
                const WalkedFibre &ahead = fibres[members[m + prefetchAhead]];
                const float *steps = positions.data() + 2 * ahead.first;
                for (int line = 0; line < 2 * ahead.steps; line += 16)
                    __builtin_prefetch(steps + line);
                const int first = std::max(ahead.top, top);
                const int last = std::min(ahead.bottom, bottom - 1);
                const int left = std::max(ahead.left, 0);
                const int right = std::min(ahead.right, width - 1);
                for (int row = first; row <= last; ++row)
                    for (int column = left & ~63; column <= right; column += 64)
                        __builtin_prefetch(bytes + std::size_t(row) * width + std::max(column, left), 1);
            }
            if (m + 2 * prefetchAhead < end)
                __builtin_prefetch(&fibres[members[m + 2 * prefetchAhead]]);
            const WalkedFibre &walked = fibres[members[m]];
            const float *steps = positions.data() + 2 * walked.first;
            for (int step = 0; step < walked.steps; ++step)
                layStep(bytes, width, top, bottom, steps + 2 * step, walked.amount);
        }
    }
}

} // namespace

QByteArray paperBytes(int width, int height, double scale)
{
    QByteArray paper(qsizetype(width) * height, Qt::Uninitialized);
    paintPaper(reinterpret_cast<unsigned char *>(paper.data()), width, height, scale);
    return paper;
}

namespace {

QImage paintedImage(int width, int height, double raised)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    if (image.bytesPerLine() == width) {
        paintPaper(image.bits(), width, height, raised);
        return image;
    }
    const QByteArray paper = paperBytes(width, height, raised);
    for (int row = 0; row < height; ++row)
        std::copy_n(paper.constData() + qsizetype(row) * width, width, reinterpret_cast<char *>(image.scanLine(row)));
    return image;
}

} // namespace

QImage makeImage(int width, int height, double scale)
{
    if (width < 1 || height < 1)
        return {};
    const double raised = std::max(scale, 1.0);
    // The texture depends on its key alone, and panels made again (an edit remakes some) ask for
    // the same ones: the last few small ones are kept, shared with their users.
    struct Made
    {
        int width;
        int height;
        double scale;
        QImage image;
    };
    static std::mutex guard;
    static std::deque<Made> made;
    {
        const std::lock_guard<std::mutex> lock(guard);
        for (const Made &one : made)
            if (one.width == width && one.height == height && one.scale == raised)
                return one.image;
    }
    QImage image = paintedImage(width, height, raised);
    if (qint64(width) * height > 1024 * 768)
        return image;
    const std::lock_guard<std::mutex> lock(guard);
    made.push_front({width, height, raised, image});
    if (made.size() > 8)
        made.pop_back();
    return image;
}

double walkFibres(int width, int height, double scale)
{
    const float fscale = float(scale);
    const float k = fibreK(fscale);
    SplitMix64 generator{fibreSeed};
    double sum = 0;
    const std::int64_t count = fibreCount(width, height, scale);
    for (std::int64_t f = 0; f < count; ++f) {
        Fibre fibre = drawFibre(generator, width, height, fscale, k);
        for (int step = 0; step < fibre.steps; ++step) {
            fibre.theta = fibre.theta + fibre.turn;
            fibre.x = fibre.x + 0.25f * cosOf(fibre.theta);
            fibre.y = fibre.y + 0.25f * sinOf(fibre.theta);
        }
        sum += double(fibre.x) + double(fibre.y);
    }
    return sum;
}

} // namespace NoiseTexture
