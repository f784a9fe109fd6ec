/*
 * Derives new selections by inverting, growing, moving, splitting or painting over existing ones.
 * Frame and bin counts describe the grid, whose valid indices run from 0 to count − 1. Inversion
 * and splitting work on the hard view from columns() and therefore give up soft weights, while
 * growing, moving and painting have a separate path that keeps a soft mask soft. Lists that may
 * have gained overlapping ranges are passed through merged() before they are returned.
 */
#include "TesselApp/Spectral/FFTEditorSelection.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace {

/// The complement of a merged list within 0 … binCount − 1.
FFTSpanList complementInGrid(const FFTSpanList &list, std::int64_t binCount)
{
    // The list must be sorted, since `g`, the first bin not yet covered, only moves forward. With
    // 10 bins and the ranges 0 to 2 and 6 to 7, it emits 3 to 5 and then, after the loop, 8 to 9.
    FFTSpanList result;
    std::int64_t g = 0;
    for (const FFTClosedRange &range : list) {
        if (g >= binCount)
            break;
        if (g < range.lo)
            result.push_back({g, std::min(binCount - 1, range.lo - 1)});
        g = std::max(g, range.hi + 1);
    }
    if (g < binCount)
        result.push_back({g, binCount - 1});
    return result;
}

std::int64_t roundHalfAway(double value)
{
    return static_cast<std::int64_t>(std::round(value));
}

} // namespace

// Covers every frame of the grid, so a frame without any selection comes back fully selected. When
// the whole grid was selected, the result is a span map without entries: isEmpty() holds for it,
// yet it does not equal none().
FFTEditorSelection FFTEditorSelection::inverted(std::int64_t frameCount, std::int64_t binCount) const
{
    if (frameCount < 1 || binCount < 1)
        return none();
    const FFTColumnMap hard = columns();
    FFTColumnMap result;
    for (std::int64_t f = 0; f < frameCount; ++f) {
        const auto it = hard.find(f);
        FFTSpanList rest = complementInGrid(it == hard.end() ? FFTSpanList{} : merged(it->second), binCount);
        if (!rest.empty())
            result.emplace_hint(result.end(), f, std::move(rest));
    }
    return spans(std::move(result));
}

// Inverts only between the first and last selected frame. A frame in that stretch with no selected
// bins becomes fully selected, and frames outside it stay unselected.
FFTEditorSelection FFTEditorSelection::invertedFrequencies(std::int64_t binCount) const
{
    if (binCount < 1)
        return none();
    const std::optional<FFTClosedRange> bounds = frameBounds();
    if (!bounds)
        return none();
    const FFTColumnMap hard = columns();
    FFTColumnMap result;
    for (std::int64_t f = bounds->lo; f <= bounds->hi; ++f) {
        const auto it = hard.find(f);
        FFTSpanList rest = complementInGrid(it == hard.end() ? FFTSpanList{} : merged(it->second), binCount);
        if (!rest.empty())
            result.emplace_hint(result.end(), f, std::move(rest));
    }
    return result.empty() ? none() : spans(std::move(result));
}

// Positive amounts grow the selection and negative ones shrink it, separately for frames and bins.
FFTEditorSelection FFTEditorSelection::expanded(
    std::int64_t dF, std::int64_t dB, std::int64_t frameCount, std::int64_t binCount) const
{
    // A range that would vanish collapses to its lower bound: 10 to 12 with an amount of -2 would
    // be 12 to 10, so it becomes 10 to 10.
    const auto widen = [](FFTClosedRange r, std::int64_t amount, std::int64_t count) {
        FFTClosedRange out{std::max<std::int64_t>(r.lo - amount, 0), std::min(r.hi + amount, count - 1)};
        return out.isEmpty() ? FFTClosedRange{r.lo, r.lo} : out;
    };
    if (const Rectangle *r = rectangleValue())
        return rectangle(widen(r->frames, dF, frameCount), widen(r->bins, dB, binCount));
    if (const FFTColumnMap *map = spansValue()) {
        FFTColumnMap result;
        for (const auto &[k, list] : *map) {
            FFTSpanList changed;
            changed.reserve(list.size());
            for (const FFTClosedRange &range : list)
                changed.push_back(widen(range, dB, binCount));
            const std::int64_t from = std::max<std::int64_t>(k - dF, 0), to = std::min(k + dF, frameCount - 1);
            if (to < from) {
                // Shrinking along frames: the frame keeps its own, narrowed list.
                FFTSpanList &target = result[k];
                target.insert(target.end(), changed.begin(), changed.end());
                continue;
            }
            // Copies the widened list to each neighbour in reach, so frame 5 with a `dF` of 2
            // contributes to frames 3 to 7. Contributions from several frames pile up here and are
            // merged once at the end.
            for (std::int64_t j = from; j <= to; ++j) {
                FFTSpanList &target = result[j];
                target.insert(target.end(), changed.begin(), changed.end());
            }
        }
        for (auto &[frame, list] : result)
            list = merged(std::move(list));
        return spans(std::move(result));
    }
    if (const FFTSoftMask *mask = softValue()) {
        FFTSoftMask filtered = *mask;
        if (dB != 0)
            filtered = filtered.filteredAlongBins(std::llabs(dB), dB > 0, binCount);
        if (dF != 0)
            filtered = filtered.filteredAlongFrames(std::llabs(dF), dF > 0, frameCount);
        // If filtering leaves nothing, the original is returned, so shrinking cannot make a soft
        // selection disappear.
        return filtered.isEmpty() ? *this : soft(std::move(filtered));
    }
    return none();
}

// Moves the selection as a block. The offsets are limited rather than the cells cut, so the shape
// is kept at the edge of the grid.
FFTEditorSelection FFTEditorSelection::shifted(
    std::int64_t dF, std::int64_t dB, std::int64_t frameCount, std::int64_t binCount) const
{
    if (isEmpty() || frameCount < 1 || binCount < 1)
        return *this;
    const std::optional<FFTClosedRange> frames = frameBounds(), bins = binBounds();
    if (!frames || !bins)
        return *this;
    // Frames 3 to 7 in a grid of 10 can move by at most 10 - 1 - 7 = 2, so a request for 5 ends at
    // frames 5 to 9.
    dF = std::min(std::max(dF, -frames->lo), frameCount - 1 - frames->hi);
    dB = std::min(std::max(dB, -bins->lo), binCount - 1 - bins->hi);
    if (dF == 0 && dB == 0)
        return *this;
    if (const Rectangle *r = rectangleValue())
        return rectangle({r->frames.lo + dF, r->frames.hi + dF}, {r->bins.lo + dB, r->bins.hi + dB});
    if (const FFTColumnMap *map = spansValue()) {
        FFTColumnMap result;
        for (const auto &[frame, list] : *map) {
            FFTSpanList moved = list;
            for (FFTClosedRange &range : moved) {
                range.lo += dB;
                range.hi += dB;
            }
            // Every key moves by the same amount, so the order is unchanged and the end remains
            // the right insertion hint.
            result.emplace_hint(result.end(), frame + dF, std::move(moved));
        }
        return spans(std::move(result));
    }
    FFTSoftMask moved;
    for (const auto &[frame, column] : softValue()->columns) {
        FFTSoftMask::Column c = column;
        // The weights are stored relative to binFrom, so changing it moves the whole column.
        c.binFrom += dB;
        if (std::optional<FFTSoftMask::Column> trimmed = c.trimmed())
            moved.columns.emplace_hint(moved.columns.end(), frame + dF, std::move(*trimmed));
    }
    return soft(std::move(moved));
}

// Splits the selection into connected groups with a breadth-first search over bin ranges, not
// single cells. Groups come out in the order of their first range, each as spans, even if the
// source was a rectangle or a mask.
std::vector<FFTEditorSelection> FFTEditorSelection::components() const
{
    const FFTColumnMap hard = columns();
    // One flag per range, at the same index as in `hard`, tells whether the range already belongs
    // to a group.
    std::map<std::int64_t, std::vector<bool>> labelled;
    for (const auto &[frame, list] : hard)
        labelled[frame].assign(list.size(), false);
    std::vector<FFTEditorSelection> result;
    for (const auto &[frame, list] : hard) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (labelled[frame][i])
                continue;
            labelled[frame][i] = true;
            FFTColumnMap component;
            std::deque<std::pair<std::int64_t, std::size_t>> work{{frame, i}};
            while (!work.empty()) {
                const auto [f, index] = work.front();
                work.pop_front();
                const FFTClosedRange r = hard.at(f)[index];
                component[f].push_back(r);
                for (const std::int64_t g : {f - 1, f, f + 1}) {
                    const auto it = hard.find(g);
                    if (it == hard.end())
                        continue;
                    std::vector<bool> &labels = labelled[g];
                    for (std::size_t j = 0; j < it->second.size(); ++j) {
                        const FFTClosedRange s = it->second[j];
                        // Ranges connect when they overlap or touch, corners included: bins 10 to
                        // 12 in frame 4 join 13 to 15 in frame 5, but not 14 to 15.
                        if (!labels[j] && s.lo <= r.hi + 1 && s.hi + 1 >= r.lo) {
                            // Marked when queued, not when processed; otherwise a range reached
                            // from two neighbours would be queued twice.
                            labels[j] = true;
                            work.emplace_back(g, j);
                        }
                    }
                }
            }
            for (auto &[f, ranges] : component)
                ranges = merged(std::move(ranges));
            result.push_back(spans(std::move(component)));
        }
    }
    return result;
}

// Adds a stroke from one cell to another, with the radii as its half extents. Negative radii count
// as 0, and a stroke wholly outside the grid's frames leaves the base as it is.
FFTEditorSelection FFTEditorSelection::brushing(const FFTEditorSelection &base, FFTCell from, FFTCell to,
    std::int64_t radiusFrames, std::int64_t radiusBins, std::int64_t frameCount, std::int64_t binCount)
{
    if (frameCount < 1 || binCount < 1)
        return base;
    const std::int64_t rF = std::max<std::int64_t>(radiusFrames, 0), rB = std::max<std::int64_t>(radiusBins, 0);
    const std::int64_t lo = std::max<std::int64_t>(std::min(from.frame, to.frame) - rF, 0);
    const std::int64_t hi = std::min(std::max(from.frame, to.frame) + rF, frameCount - 1);
    if (hi < lo)
        return base;
    FFTColumnMap stroke;
    for (std::int64_t i = lo; i <= hi; ++i) {
        // `t0` and `t1` bound the part of the stroke within `rF` frames of frame `i`. From frame
        // 0, bin 0 to frame 10, bin 20 with radii 1 and 2, frame 5 gets 0.4 to 0.6, so bins 8 to
        // 12, widened to 6 to 14. If both ends share a frame, the full bin extent applies.
        double t0 = 0, t1 = 1;
        if (from.frame != to.frame) {
            const auto span = static_cast<double>(to.frame - from.frame);
            const double p = static_cast<double>(i - rF - from.frame) / span;
            const double q = static_cast<double>(i + rF - from.frame) / span;
            // The quotients swap order when the stroke runs towards lower frames, hence the
            // minimum and maximum.
            t0 = std::max(std::min(p, q), 0.0);
            t1 = std::min(std::max(p, q), 1.0);
            if (t0 > t1)
                continue;
        }
        const auto db = static_cast<double>(to.bin - from.bin);
        const double y0 = static_cast<double>(from.bin) + t0 * db, y1 = static_cast<double>(from.bin) + t1 * db;
        const FFTClosedRange range{std::max<std::int64_t>(roundHalfAway(std::min(y0, y1)) - rB, 0),
            std::min(roundHalfAway(std::max(y0, y1)) + rB, binCount - 1)};
        if (!range.isEmpty())
            stroke.emplace_hint(stroke.end(), i, FFTSpanList{range});
    }
    // Going through the mask union keeps the base's weights, which columns() would reduce to a
    // hard selection.
    if (base.kind() == Kind::Soft)
        return unionOf(base, spans(std::move(stroke)));
    FFTColumnMap result = base.columns();
    for (const auto &[frame, list] : stroke) {
        FFTSpanList &target = result[frame];
        // Each stroke frame was stored with exactly one range, so front() is the whole list.
        target.push_back(list.front());
        target = merged(std::move(target));
    }
    return spans(std::move(result));
}
