/*
 * Selects cells by their level in dB below the plane's peak. wand fills outwards from one cell
 * over neighbours close to that cell's level, similar scans the plane for cells near a selection's
 * mean level, connected or not, and grown spreads from a selection by comparing neighbours with
 * each other. The first two turn the level test into a magnitude window, so their scans compare
 * plain floats; grown has a moving reference and calls levelOf for each test. The results are bin
 * spans per frame, flagged as stopped once more than levelCellLimit cells are counted.
 */
#include "TesselApp/Spectral/FFTEditSession.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

// The peak itself has level 0 and half the peak about -6 dB. A zero, negative or NaN magnitude
// gives minus infinity, which callers filter out with isfinite.
double FFTEditSession::levelOf(float magnitude, float peak)
{
    if (!(magnitude > 0) || !(peak > 0))
        return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10(static_cast<double>(magnitude) / static_cast<double>(peak));
}

// Gives the closed range of floats whose level lies between lowDB and highDB, so that two
// comparisons can replace a logarithm per cell. Reversed or NaN bounds give no window.
std::optional<std::pair<float, float>> FFTEditSession::magnitudeWindow(double lowDB, double highDB, float peak)
{
    if (!(peak > 0) || !(lowDB <= highDB))
        return std::nullopt;
    const auto accepted = [&](float m) {
        const double level = levelOf(m, peak);
        return std::isfinite(level) && level >= lowDB && level <= highDB;
    };
    const float largest = std::numeric_limits<float>::max();
    // The power can underflow to 0 or exceed the float range. Clamping to the smallest positive
    // float keeps silent cells out of the window.
    const auto toFloat = [largest](double value) {
        if (!(value > 0))
            return std::numeric_limits<float>::denorm_min();
        return value >= largest ? largest : static_cast<float>(value);
    };
    // The linear bounds are right to within a few ulps; walk them onto the exact boundary of the
    // level test, which is monotonic in the magnitude.
    float lo = toFloat(static_cast<double>(peak) * std::pow(10.0, lowDB / 20.0));
    float hi = toFloat(static_cast<double>(peak) * std::pow(10.0, highDB / 20.0));
    const float zero = 0.0f;
    // Each edge is first pushed outwards while the next float still passes, then pulled inwards
    // while it fails itself. The step limits keep the walk short when a bound was clamped far from
    // the true boundary.
    for (int i = 0; i < 64 && lo > std::numeric_limits<float>::denorm_min() && accepted(std::nextafter(lo, zero)); ++i)
        lo = std::nextafter(lo, zero);
    for (int i = 0; i < 64 && !accepted(lo) && lo < largest; ++i)
        lo = std::nextafter(lo, largest);
    for (int i = 0; i < 64 && hi < largest && accepted(std::nextafter(hi, largest)); ++i)
        hi = std::nextafter(hi, largest);
    for (int i = 0; i < 64 && !accepted(hi) && hi > zero; ++i)
        hi = std::nextafter(hi, zero);
    // A window too narrow to hold a float ends here, as do bounds that still fail the level test
    // after the walk.
    if (!accepted(lo) || !accepted(hi) || hi < lo)
        return std::nullopt;
    return std::pair{lo, hi};
}

// Breadth-first fill over eight neighbours from one or more seeds. qualifies gets the magnitude of
// the cell the fill comes from and that of the new cell. A cell is marked visited before it is
// tested, so it is judged once, against the first neighbour to reach it; the queue order is
// therefore part of the result.
template <typename Test>
FFTEditSession::LevelSelection FFTEditSession::flood(
    const std::vector<FFTCell> &seeds, FFTClosedRange frames, Test qualifies) const
{
    LevelSelection result;
    const std::int64_t bins = m_shape.binCount;
    const FFTClosedRange window{std::max<std::int64_t>(frames.lo, 0), std::min(frames.hi, m_shape.frameCount - 1)};
    if (bins < 1 || m_shape.frameCount < 1 || window.isEmpty())
        return result;
    // A cell has a finite level exactly when its magnitude is finite and above 0 (and so is the peak).
    if (!(peakMagnitude() > 0))
        return result;
    // The upper comparison rejects infinity, and NaN fails both.
    const auto finite = [](float m) { return m > 0 && m <= std::numeric_limits<float>::max(); };
    const std::int64_t width = window.hi - window.lo + 1;
    // Zeroed by the allocator, so only the pages of frames the fill reaches are ever touched.
    const auto words = static_cast<std::size_t>((width * bins + 63) / 64);
    // Memory from calloc has to go back through free, hence the deleter. calloc reports failure by
    // a null pointer, which is turned into bad_alloc below.
    const std::unique_ptr<std::uint64_t[], decltype(&std::free)> visited(
        static_cast<std::uint64_t *>(std::calloc(words, sizeof(std::uint64_t))), &std::free);
    const std::unique_ptr<std::uint64_t[], decltype(&std::free)> selected(
        static_cast<std::uint64_t *>(std::calloc(words, sizeof(std::uint64_t))), &std::free);
    if (!visited || !selected)
        throw std::bad_alloc();
    // The range starts out empty, with first past last, so the loop that builds the spans does not
    // run if nothing was selected.
    std::int64_t firstSelected = window.hi + 1, lastSelected = window.lo - 1;
    const auto select = [&](std::int64_t frame, std::int64_t bin) {
        // The bits run on from frame to frame without padding. With a window from frame 10 and 100
        // bins, cell (12, 5) has index 205, which is bit 13 of word 3.
        const auto index = static_cast<std::uint64_t>((frame - window.lo) * bins + bin);
        selected[index / 64] |= std::uint64_t(1) << (index % 64);
        firstSelected = std::min(firstSelected, frame);
        lastSelected = std::max(lastSelected, frame);
    };
    struct Entry
    {
        std::int32_t frame;
        std::int32_t bin;
        // The magnitude travels with the entry, so testing its neighbours needs no second read of
        // the plane.
        float magnitude;
    };
    std::vector<Entry> queue;
    queue.reserve(static_cast<std::size_t>(std::min<std::int64_t>(width * bins, levelCellLimit + 16)));
    const auto markVisited = [&](std::int64_t frame, std::int64_t bin) {
        const auto index = static_cast<std::uint64_t>((frame - window.lo) * bins + bin);
        std::uint64_t &word = visited[index / 64];
        const std::uint64_t bit = std::uint64_t(1) << (index % 64);
        if (word & bit)
            return false;
        word |= bit;
        return true;
    };
    withMagnitudes([&](std::span<const float> plane) {
        const auto magnitudeAt = [&](std::int64_t frame, std::int64_t bin) {
            const auto index = static_cast<std::size_t>(frame * bins + bin);
            // Cells past the end of the plane read as 0, which the finite test refuses.
            return index < plane.size() ? plane[index] : 0.0f;
        };
        for (const FFTCell &seed : seeds) {
            // markVisited has to come last: its index is valid only for cells inside the window.
            // It also drops duplicate seeds.
            if (!window.contains(seed.frame) || seed.bin < 0 || seed.bin >= bins || !markVisited(seed.frame, seed.bin))
                continue;
            const float m = magnitudeAt(seed.frame, seed.bin);
            // Seeds need a finite level but do not go through qualifies, as there is no cell they
            // were reached from.
            if (finite(m)) {
                select(seed.frame, seed.bin);
                queue.push_back({static_cast<std::int32_t>(seed.frame), static_cast<std::int32_t>(seed.bin), m});
            }
        }
        std::int64_t count = static_cast<std::int64_t>(queue.size());
        static constexpr int offsets[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
        for (std::size_t read = 0; read < queue.size(); ++read) {
            // The entry is copied because push_back below may reallocate the queue and leave a
            // reference dangling.
            const Entry entry = queue[read];
            for (const auto &offset : offsets) {
                const std::int64_t f = entry.frame + offset[0], b = entry.bin + offset[1];
                if (f < window.lo || f > window.hi || b < 0 || b >= bins || !markVisited(f, b))
                    continue;
                const float m = magnitudeAt(f, b);
                if (finite(m) && qualifies(entry.magnitude, m)) {
                    select(f, b);
                    queue.push_back({static_cast<std::int32_t>(f), static_cast<std::int32_t>(b), m});
                    ++count;
                }
            }
            // The limit is checked after an entry's neighbours, so the count can end slightly
            // above it. What was selected up to then is still returned.
            if (count > levelCellLimit) {
                result.stopped = true;
                break;
            }
        }
        return 0;
    });
    for (std::int64_t f = firstSelected; f <= lastSelected; ++f) {
        FFTSpanList list;
        std::int64_t start = -1;
        const auto base = static_cast<std::uint64_t>((f - window.lo) * bins);
        // The loop runs one step past the last bin, so that a run reaching the frame's end is
        // closed there.
        for (std::int64_t b = 0; b <= bins; ++b) {
            const std::uint64_t index = base + static_cast<std::uint64_t>(b);
            // An empty word is skipped in one step, 63 here and 1 from the loop. That needs an
            // aligned index and 64 bins left in this frame, since a word can hold bits of two
            // frames.
            if (start < 0 && b < bins && (index % 64) == 0 && selected[index / 64] == 0 && b + 64 <= bins) {
                b += 63;
                continue;
            }
            const bool on = b < bins && (selected[index / 64] >> (index % 64) & 1);
            if (on && start < 0)
                start = b;
            else if (!on && start >= 0) {
                list.push_back({start, b - 1});
                start = -1;
            }
        }
        // Frames come in ascending order, so the end is the right hint for the insertion.
        if (!list.empty())
            result.spans.emplace_hint(result.spans.end(), f, std::move(list));
    }
    return result;
}

FFTEditSession::LevelSelection FFTEditSession::wand(
    std::int64_t frame, std::int64_t bin, double toleranceDB, std::int64_t maxWidthFrames) const
{
    const double clicked = levelOf(magnitude(frame, bin), peakMagnitude());
    // A silent cell has no finite level to compare with, so the selection is empty.
    if (!std::isfinite(clicked))
        return {};
    const std::int64_t w = std::max<std::int64_t>(maxWidthFrames, 0);
    // The fill may go maxWidthFrames to either side: from frame 10 with a width of 3 it covers
    // frames 7 to 13.
    const FFTClosedRange frames{std::max<std::int64_t>(frame - w, 0), std::min(frame + w, m_shape.frameCount - 1)};
    // The test against one fixed level is a magnitude window, exact to the level test.
    const std::optional<std::pair<float, float>> window
        = magnitudeWindow(clicked - toleranceDB, clicked + toleranceDB, peakMagnitude());
    if (!window)
        return {};
    const float lo = window->first, hi = window->second;
    return windowFlood({frame, bin}, frames, lo, hi);
}

// The same neighbourhood, order and limit as flood, for one seed and a fixed window. Whether a
// cell qualifies does not depend on the path to it, which allows whole rows to be tested ahead and
// neighbours to be taken three at a time.
FFTEditSession::LevelSelection FFTEditSession::windowFlood(
    FFTCell seed, FFTClosedRange frames, float lo, float hi) const
{
    LevelSelection result;
    const std::int64_t bins = m_shape.binCount;
    const FFTClosedRange window{std::max<std::int64_t>(frames.lo, 0), std::min(frames.hi, m_shape.frameCount - 1)};
    if (bins < 1 || m_shape.frameCount < 1 || window.isEmpty())
        return result;
    if (!(peakMagnitude() > 0))
        return result;
    if (!window.contains(seed.frame) || seed.bin < 0 || seed.bin >= bins)
        return result;
    // Per frame of the window, one row of bits: `open` holds the qualifying cells not taken yet
    // (so one bit test replaces the visited flag, the magnitude read and the test), `taken` the
    // selected ones. A row is filled when the fill first reaches its frame; calloc leaves the
    // pages of frames never reached untouched.
    const std::int64_t width = window.hi - window.lo + 1;
    // Each frame starts on a word of its own, so rows can be filled and scanned separately. 100
    // bins take two words, and the 28 spare bits stay 0.
    const std::int64_t rowWords = (bins + 63) / 64;
    const auto words = static_cast<std::size_t>(width * rowWords);
    using Bits = std::unique_ptr<std::uint64_t[], decltype(&std::free)>;
    const Bits open(static_cast<std::uint64_t *>(std::calloc(words, sizeof(std::uint64_t))), &std::free);
    const Bits taken(static_cast<std::uint64_t *>(std::calloc(words, sizeof(std::uint64_t))), &std::free);
    // One bit per frame tells whether its row of open has been filled; a row of zeros alone could
    // also mean that no cell qualifies.
    const Bits ready(
        static_cast<std::uint64_t *>(std::calloc(static_cast<std::size_t>((width + 63) / 64), sizeof(std::uint64_t))),
        &std::free);
    if (!open || !taken || !ready)
        throw std::bad_alloc();
    struct Entry
    {
        std::int32_t frame;
        std::int32_t bin;
    };
    // The queue keeps only its unread part (the flood's front): the read part is dropped once it
    // outweighs the rest, so memory follows the front, not the cells taken. `tail` is its end;
    // the storage always has room for one entry's eight neighbours past it.
    std::vector<Entry> queue(4096);
    std::size_t read = 0, tail = 0;
    std::int64_t firstSelected = window.hi + 1, lastSelected = window.lo - 1;
    withMagnitudes([&](std::span<const float> plane) {
        // Qualifying implies a finite magnitude above 0, as lo > 0 and hi is finite.
        const auto fill = [&](std::int64_t f) {
            const std::int64_t row = f - window.lo;
            ready[row / 64] |= std::uint64_t(1) << (row % 64);
            std::uint64_t *bits = open.get() + row * rowWords;
            const auto start = static_cast<std::size_t>(f * bins);
            // If the plane ends within or before this frame, the bins beyond it stay 0 in open and
            // cannot be taken.
            const std::int64_t available = start < plane.size()
                ? std::min<std::int64_t>(bins, static_cast<std::int64_t>(plane.size() - start))
                : 0;
            const float *values = plane.data() + start;
            std::int64_t b = 0;
            // Full words are built with the non-short-circuit operator, so there is no branch per
            // cell. The bins after the last full group of 64 are handled by the loop below.
            for (std::int64_t w = 0; b + 64 <= available; ++w, b += 64) {
                std::uint64_t word = 0;
                for (int i = 0; i < 64; ++i)
                    word |= static_cast<std::uint64_t>((values[b + i] >= lo) & (values[b + i] <= hi)) << i;
                bits[w] = word;
            }
            for (; b < available; ++b)
                bits[b / 64] |= static_cast<std::uint64_t>((values[b] >= lo) & (values[b] <= hi)) << (b % 64);
        };
        // Returns the word offset of a frame's row and fills the row on first use. Reading open
        // without going through it would show an unfilled row as having no qualifying cells.
        const auto rowOf = [&](std::int64_t f) {
            const std::int64_t row = f - window.lo;
            if (!(ready[row / 64] >> (row % 64) & 1)) [[unlikely]]
                fill(f);
            return row * rowWords;
        };
        // The seed is taken untested when its magnitude is finite and above 0.
        {
            const std::int64_t rowStart = rowOf(seed.frame);
            const auto index = static_cast<std::size_t>(seed.frame * bins + seed.bin);
            const float m = index < plane.size() ? plane[index] : 0.0f;
            const std::size_t word = static_cast<std::size_t>(rowStart + seed.bin / 64);
            const std::uint64_t bit = std::uint64_t(1) << (seed.bin % 64);
            // The seed is closed first, so that none of its neighbours can queue it again.
            open[word] &= ~bit;
            if (m > 0 && m <= std::numeric_limits<float>::max()) {
                taken[word] |= bit;
                queue[tail++] = {static_cast<std::int32_t>(seed.frame), static_cast<std::int32_t>(seed.bin)};
                firstSelected = lastSelected = seed.frame;
            }
        }
        std::int64_t count = static_cast<std::int64_t>(tail);
        while (read < tail) {
            const Entry entry = queue[read++];
            // Neighbours frame by frame, bins ascending: the flood's order. Each row's three bins
            // are taken as one 3-bit mask and queued without a branch per cell (a cell's entry is
            // written either way and kept only when taken). The entry's own cell is never open,
            // so the middle row needs no exception.
            const std::int64_t b0 = entry.bin > 0 ? entry.bin - 1 : 0;
            const std::uint64_t keep = entry.bin > 0 ? 7u : 3u;
            const std::int64_t w = b0 / 64, shift = b0 % 64;
            // Three bits from position 62 or 63 run into the next word. For bin 64, b0 is 63, so
            // one bit comes from this word and two from the next.
            const bool straddles = shift > 61 && w + 1 < rowWords;
            const std::int64_t fLo = std::max<std::int64_t>(entry.frame - 1, window.lo);
            const std::int64_t fHi = std::min<std::int64_t>(entry.frame + 1, window.hi);
            for (std::int64_t f = fLo; f <= fHi; ++f) {
                const std::int64_t rowStart = rowOf(f);
                std::uint64_t *const openWord = open.get() + rowStart + w;
                std::uint64_t bits = *openWord >> shift;
                if (straddles) [[unlikely]]
                    bits |= openWord[1] << (64 - shift);
                // The same bits are cleared in open and set in taken before the cells are queued,
                // which is what keeps a cell from entering the queue twice.
                bits &= keep;
                *openWord &= ~(bits << shift);
                taken[static_cast<std::size_t>(rowStart + w)] |= bits << shift;
                if (straddles) [[unlikely]] {
                    openWord[1] &= ~(bits >> (64 - shift));
                    taken[static_cast<std::size_t>(rowStart + w + 1)] |= bits >> (64 - shift);
                }
                const auto frame32 = static_cast<std::int32_t>(f);
                const auto bin32 = static_cast<std::int32_t>(b0);
                // An entry is kept by advancing tail; otherwise the next write replaces it. With
                // bits 101 the middle write is overwritten, leaving b0 and b0 + 2.
                queue[tail] = {frame32, bin32};
                tail += bits & 1u;
                queue[tail] = {frame32, bin32 + 1};
                tail += bits >> 1 & 1u;
                queue[tail] = {frame32, bin32 + 2};
                tail += bits >> 2 & 1u;
                // The last term needs no mask, since keep has already cut bits down to three.
                count += static_cast<std::int64_t>((bits & 1u) + (bits >> 1 & 1u) + (bits >> 2));
                // If the row gave nothing, the substituted values lie just outside the window and
                // leave the minimum and maximum as they were.
                firstSelected = std::min(firstSelected, bits != 0 ? f : window.hi + 1);
                lastSelected = std::max(lastSelected, bits != 0 ? f : window.lo - 1);
            }
            if (count > levelCellLimit) {
                result.stopped = true;
                break;
            }
            // Makes room before the next entry writes its neighbours. With 4096 slots, read at
            // 3000 and tail at 4090, the 1090 unread entries move to the front; if less than half
            // had been read, the storage would double instead.
            if (queue.size() - tail < 9) [[unlikely]] {
                if (read * 2 >= tail) {
                    // The two ranges may overlap, which std::copy permits here because the
                    // destination begins before the source.
                    std::copy(queue.begin() + static_cast<std::ptrdiff_t>(read),
                        queue.begin() + static_cast<std::ptrdiff_t>(tail), queue.begin());
                    tail -= read;
                    read = 0;
                } else {
                    queue.resize(queue.size() * 2);
                }
            }
        }
        return 0;
    });
    for (std::int64_t f = firstSelected; f <= lastSelected; ++f) {
        FFTSpanList list;
        const std::uint64_t *row = taken.get() + (f - window.lo) * rowWords;
        std::int64_t start = -1;
        for (std::int64_t w = 0; w < rowWords; ++w) {
            std::uint64_t word = row[w];
            // Runs are found by counting trailing zeros, in the word itself for a start and in its
            // complement for an end. With bits 1 and 2 set, the start is 1, the complement above
            // it first shows bit 3, and the span is 1 to 2.
            if (start >= 0)
                word = ~word; // looking for the run's end
            std::int64_t base = w * 64;
            while (word != 0) {
                const std::int64_t at = base + std::countr_zero(word);
                if (start < 0) {
                    start = at;
                } else {
                    list.push_back({start, at - 1});
                    start = -1;
                }
                // Continue past `at` in the flipped sense.
                const int shift = static_cast<int>(at - w * 64) + 1;
                // Shifting right and left again clears the bits already handled. A 64-bit shift by
                // 64 is undefined, so a hit on bit 63 is treated separately.
                word = shift >= 64 ? 0 : (start >= 0 ? ~row[w] : row[w]) >> shift << shift;
            }
        }
        // A run is still open here when the last word is full to its end, so bins is a multiple of
        // 64; otherwise a spare zero bit has closed it.
        if (start >= 0)
            list.push_back({start, std::min<std::int64_t>(rowWords * 64, bins) - 1});
        if (!list.empty())
            result.spans.emplace_hint(result.spans.end(), f, std::move(list));
    }
    return result;
}

// The mean is taken over levels, not magnitudes: cells at -20 and -40 dB give -30. Silent cells
// are left out, as a single minus infinity would swallow the sum. A selection without a finite
// level has no mean.
std::optional<double> FFTEditSession::meanLevel(const FFTEditorSelection &selection) const
{
    const float peak = peakMagnitude();
    double sum = 0;
    std::int64_t count = 0;
    for (const auto &[frame, list] : selection.columns()) {
        if (frame < 0 || frame >= m_shape.frameCount)
            continue;
        for (const FFTClosedRange &range : list) {
            for (std::int64_t bin = std::max<std::int64_t>(range.lo, 0);
                 bin <= std::min(range.hi, m_shape.binCount - 1); ++bin) {
                const double level = levelOf(magnitude(frame, bin), peak);
                if (std::isfinite(level)) {
                    sum += level;
                    ++count;
                }
            }
        }
    }
    if (count == 0)
        return std::nullopt;
    return sum / static_cast<double>(count);
}

// Each frame is scanned in full, whether or not its cells touch the selection. An absent mean or
// window gives an empty result, and that return also comes before the division by the bin count.
FFTEditSession::LevelSelection FFTEditSession::similar(const FFTEditorSelection &selection, double toleranceDB) const
{
    LevelSelection result;
    const std::optional<double> mean = meanLevel(selection);
    if (!mean)
        return result;
    const std::optional<std::pair<float, float>> window
        = magnitudeWindow(*mean - toleranceDB, *mean + toleranceDB, peakMagnitude());
    if (!window)
        return result;
    const float lo = window->first, hi = window->second;
    const std::int64_t bins = m_shape.binCount;
    withMagnitudes([&](std::span<const float> plane) {
        const std::int64_t frames = static_cast<std::int64_t>(plane.size()) / bins;
        std::int64_t count = 0;
        // One branch-free pass marks the row's qualifying cells (the compiler vectorises it), a
        // second finds the runs eight flags at a time, skipping empty stretches.
        const auto padded = static_cast<std::size_t>((bins + 7) / 8 * 8);
        std::vector<std::uint8_t> flags(padded, 0);
        FFTSpanList list;
        for (std::int64_t f = 0; f < frames; ++f) {
            const float *row = plane.data() + f * bins;
            std::uint8_t *flag = flags.data();
            for (std::int64_t b = 0; b < bins; ++b)
                flag[b] = static_cast<std::uint8_t>((row[b] >= lo) & (row[b] <= hi));
            list.clear();
            std::int64_t start = -1;
            for (std::size_t word = 0; word < padded; word += 8) {
                std::uint64_t eight;
                std::memcpy(&eight, flag + word, sizeof eight);
                // Eight flags that match the current state cannot start or end a run: all 0
                // outside one, all 1 inside one. Both patterns read the same in either byte order.
                if (eight == (start < 0 ? 0 : 0x0101010101010101ull))
                    continue;
                for (std::size_t i = word; i < word + 8; ++i) {
                    const auto b = static_cast<std::int64_t>(i);
                    const bool qualifies = b < bins && flag[i];
                    if (qualifies && start < 0) {
                        start = b;
                    } else if (!qualifies && start >= 0) {
                        list.push_back({start, b - 1});
                        count += b - start;
                        start = -1;
                    }
                }
            }
            // Reached when bins is a multiple of 8 and the run includes the last bin; otherwise a
            // padding flag has ended it.
            if (start >= 0) {
                list.push_back({start, bins - 1});
                count += bins - start;
            }
            // The list is copied rather than moved, so its storage can be reused for the next
            // frame.
            if (!list.empty())
                result.spans.emplace_hint(result.spans.end(), f, list);
            // The limit is checked after a whole frame, so the last frame included is complete.
            if (count > levelCellLimit) {
                result.stopped = true;
                break;
            }
        }
        return 0;
    });
    return result;
}

// Tolerance applies from one cell to the next, so the level may drift along the way: with 3 dB, a
// path of -20, -22 and -24 dB is joined although its ends are 4 dB apart.
FFTEditSession::LevelSelection FFTEditSession::grown(const FFTEditorSelection &selection, double toleranceDB) const
{
    std::vector<FFTCell> seeds;
    for (const auto &[frame, list] : selection.columns()) {
        for (const FFTClosedRange &range : list) {
            // Ranges are not clipped here; flood drops seeds outside the plane.
            for (std::int64_t bin = range.lo; bin <= range.hi; ++bin)
                seeds.push_back({frame, bin});
        }
    }
    if (seeds.empty())
        return {};
    const float peak = peakMagnitude();
    // The fill may use the whole length of the plane. Cells enter the queue only with a finite
    // magnitude above 0, so both levels are finite and their difference is a number.
    return flood(seeds, {0, m_shape.frameCount - 1}, [toleranceDB, peak](float from, float m) {
        return std::fabs(levelOf(m, peak) - levelOf(from, peak)) <= toleranceDB;
    });
}
