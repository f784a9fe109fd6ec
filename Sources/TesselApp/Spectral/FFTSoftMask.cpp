/*
 * Keeps a feathered selection of spectrogram cells as a sparse map from frame to a column of
 * weights, and paints, combines, grows, shrinks, queries and serialises it. Two columns are
 * combined by mergeColumns over their joint bin range; trimmed() then cuts the dead ends or
 * reports that nothing is left, upon which unionLike and recompose erase the frame. stroke takes
 * its weights from a profile table and merges them in by maximum. Queries that hand out spans use
 * the 0.5 threshold, whereas counting and emptiness use weights above 0. decode does not trim, so
 * the queries have to cope with empty columns and zeros at the ends.
 */
#include "TesselApp/Spectral/FFTSoftMask.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <numbers>
#include <string>

namespace {

/// A column over the union of the present columns' bin ranges, each cell op(u, s) of their weights
/// (0 outside a column); nothing when both are absent.
template <typename Op>
std::optional<FFTSoftMask::Column> mergeColumns(const FFTSoftMask::Column *a, const FFTSoftMask::Column *b, Op op)
{
    if (!a && !b)
        return std::nullopt;
    // The inverted start values survive if no column has weights, which the hi < lo test below
    // detects. Bins 10…12 joined with 15…16 give 10…16, so the result has seven cells and the gap
    // at 13 and 14 gets op(0, 0).
    std::int64_t lo = INT64_MAX, hi = INT64_MIN;
    for (const FFTSoftMask::Column *c : {a, b}) {
        if (c && !c->weights.empty()) {
            lo = std::min(lo, c->binFrom);
            hi = std::max(hi, c->lastBin());
        }
    }
    FFTSoftMask::Column result;
    // At least one column is present here but none holds a weight. The result is an empty column,
    // not nothing, and a caller that trims it ends up with nothing anyway.
    if (hi < lo) {
        result.binFrom = a ? a->binFrom : b->binFrom;
        return result;
    }
    result.binFrom = lo;
    result.weights.resize(static_cast<std::size_t>(hi - lo + 1));
    for (std::int64_t bin = lo; bin <= hi; ++bin) {
        const float u = a ? a->weightAt(bin) : 0.0f;
        const float s = b ? b->weightAt(bin) : 0.0f;
        result.weights[static_cast<std::size_t>(bin - lo)] = op(u, s);
    }
    return result;
}

// Visits only the frames of b, so op must leave u unchanged when s is 0: a frame that only a has
// is copied as it stands, without op and without trimming. A frame that only b has takes b's
// column, again without op.
template <typename Op> FFTSoftMask unionLike(const FFTSoftMask &a, const FFTSoftMask &b, Op op)
{
    FFTSoftMask result = a;
    for (const auto &[frame, column] : b.columns) {
        const auto own = a.columns.find(frame);
        std::optional<FFTSoftMask::Column> merged
            = own == a.columns.end() ? std::optional(column) : mergeColumns(&own->second, &column, op);
        std::optional<FFTSoftMask::Column> trimmed = merged ? merged->trimmed() : std::nullopt;
        if (trimmed)
            result.columns[frame] = std::move(*trimmed);
        else
            result.columns.erase(frame);
    }
    return result;
}

// The whole text has to be the number: "12a", " 12" and "+5" fail, as does a value that overflows
// 64 bits. Leading zeros pass, so "007" reads as 7. *frame may already be written when the result
// is false.
bool parseFrameKey(const std::string &text, std::int64_t *frame)
{
    const char *begin = text.data();
    const char *end = begin + text.size();
    if (begin == end)
        return false;
    const auto result = std::from_chars(begin, end, *frame);
    return result.ec == std::errc() && result.ptr == end && !FFTIsBeyondAnySpectrum(*frame);
}

} // namespace

FFTSpanList FFTSoftMask::Column::spans() const
{
    FFTSpanList runs;
    std::int64_t start = -1;
    const auto count = static_cast<std::int64_t>(weights.size());
    // Runs one step past the last weight so that a run still open at the end gets closed. With
    // binFrom 100 and weights 0.6, 0.5, 0.2, 0.9, step 2 closes 100…101 and step 4 closes 103…103.
    // start is an index into weights, and -1 means no run is open.
    for (std::int64_t i = 0; i <= count; ++i) {
        const bool hard = i < count && weights[static_cast<std::size_t>(i)] >= 0.5f;
        if (hard && start < 0)
            start = i;
        if (!hard && start >= 0) {
            runs.push_back({binFrom + start, binFrom + i - 1});
            start = -1;
        }
    }
    return runs;
}

std::optional<FFTSoftMask::Column> FFTSoftMask::Column::trimmed() const
{
    const auto touched = [](float w) { return w > 0.0f; };
    const auto first = std::find_if(weights.begin(), weights.end(), touched);
    if (first == weights.end())
        return std::nullopt;
    // base() of the reverse hit points just past the last touched weight, which is the end that
    // assign needs. Weights 0, 0.2, 0, 0.7, 0 from bin 10 become 0.2, 0, 0.7 from bin 11: zeros
    // between touched cells stay.
    const auto last = std::find_if(weights.rbegin(), weights.rend(), touched).base();
    if (first == weights.begin() && last == weights.end())
        return *this;
    Column result;
    result.binFrom = binFrom + (first - weights.begin());
    result.weights.assign(first, last);
    return result;
}

bool FFTSoftMask::Column::hasTouchedCell() const
{
    return std::any_of(weights.begin(), weights.end(), [](float w) { return w > 0.0f; });
}

FFTSoftMask FFTSoftMask::fromHard(const FFTColumnMap &hard)
{
    FFTSoftMask mask;
    for (const auto &[frame, list] : hard) {
        if (list.empty())
            continue;
        // The ranges of a frame may come in any order and may overlap, so the extent is gathered
        // from all of them before the column is allocated.
        std::int64_t lo = INT64_MAX, hi = INT64_MIN;
        for (const FFTClosedRange &r : list) {
            lo = std::min(lo, r.lo);
            hi = std::max(hi, r.hi);
        }
        // Reached with hi < lo when the frame has just a reversed range, such as 5…3; the size
        // computed below would otherwise wrap around.
        if (hi < lo)
            continue;
        Column column;
        column.binFrom = lo;
        column.weights.assign(static_cast<std::size_t>(hi - lo + 1), 0.0f);
        for (const FFTClosedRange &r : list) {
            for (std::int64_t bin = std::max(r.lo, lo); bin <= std::min(r.hi, hi); ++bin)
                column.weights[static_cast<std::size_t>(bin - lo)] = 1.0f;
        }
        mask.columns.emplace(frame, std::move(column));
    }
    return mask;
}

std::vector<TesselFFTRegion> FFTSoftMask::regions() const
{
    std::vector<TesselFFTRegion> result;
    result.reserve(columns.size());
    for (const auto &[frame, column] : columns) {
        // The sign tests have to come before the casts to unsigned below. A column over bins -3…1
        // passes and gives the region 0…1, whereas one that ends at -1 is skipped. The scan for a
        // touched cell is last because it is the costly test.
        if (frame < 0 || column.weights.empty() || column.lastBin() < 0 || !column.hasTouchedCell())
            continue;
        result.push_back({static_cast<std::uint64_t>(frame), static_cast<std::uint64_t>(frame),
            static_cast<std::uint64_t>(std::max<std::int64_t>(column.binFrom, 0)),
            static_cast<std::uint64_t>(column.lastBin())});
    }
    return result;
}

std::optional<FFTClosedRange> FFTSoftMask::binBounds() const
{
    if (columns.empty())
        return std::nullopt;
    FFTClosedRange bounds{INT64_MAX, INT64_MIN};
    for (const auto &[frame, column] : columns) {
        // Measures the extent of the columns and does not look at the weights, so zeros at the
        // ends of an untrimmed column count towards the bounds.
        bounds.lo = std::min(bounds.lo, column.binFrom);
        bounds.hi = std::max(bounds.hi, column.lastBin());
    }
    return bounds;
}

std::optional<FFTClosedRange> FFTSoftMask::lowestSpan() const
{
    std::optional<FFTClosedRange> lowest;
    for (const auto &[frame, column] : columns) {
        const FFTSpanList runs = column.spans();
        // Runs are ascending, so the first one is the lowest of its frame. The strict comparison
        // lets the earliest frame win when several start at the same bin.
        if (!runs.empty() && (!lowest || runs.front().lo < lowest->lo))
            lowest = runs.front();
    }
    return lowest;
}

std::int64_t FFTSoftMask::cellCount() const
{
    // Counts touched cells, not hard-selected ones: a mask whose weights are all 0.3 has a
    // positive count although spans() returns an empty map.
    std::int64_t count = 0;
    for (const auto &[frame, column] : columns)
        count += std::count_if(column.weights.begin(), column.weights.end(), [](float w) { return w > 0.0f; });
    return count;
}

FFTColumnMap FFTSoftMask::spans() const
{
    FFTColumnMap map;
    for (const auto &[frame, column] : columns) {
        FFTSpanList runs = column.spans();
        // Frames without a hard run get no entry. Columns are visited in ascending frame order, so
        // the end is the right insertion hint.
        if (!runs.empty())
            map.emplace_hint(map.end(), frame, std::move(runs));
    }
    return map;
}

FFTColumnMap FFTSoftMask::spans(FFTClosedRange frames) const
{
    FFTColumnMap map;
    if (frames.isEmpty())
        return map;
    // Starts at the first column inside the range and stops after its last frame, so the cost
    // follows the columns in the range and not the size of the mask. Both ends are inclusive.
    for (auto it = columns.lower_bound(frames.lo); it != columns.end() && it->first <= frames.hi; ++it) {
        FFTSpanList runs = it->second.spans();
        if (!runs.empty())
            map.emplace_hint(map.end(), it->first, std::move(runs));
    }
    return map;
}

bool FFTSoftMask::isEmpty() const
{
    // Having columns is not enough to be non-empty, since a decoded column may hold nothing but
    // zeros.
    return std::none_of(
        columns.begin(), columns.end(), [](const auto &entry) { return entry.second.hasTouchedCell(); });
}

FFTSoftMask FFTSoftMask::unionOf(const FFTSoftMask &a, const FFTSoftMask &b)
{
    return unionLike(a, b, [](float u, float s) { return std::max(u, s); });
}

FFTSoftMask FFTSoftMask::strengthened(const FFTSoftMask &a, const FFTSoftMask &b)
{
    // Overlapping soft edges can become hard-selected this way: 0.3 and 0.3 give 0.6, which is
    // over the 0.5 threshold, while unionOf would leave 0.3.
    return unionLike(a, b, [](float u, float s) { return std::min(u + s, 1.0f); });
}

// A null pointer stands for a frame without a column and acts as weight 0 throughout. The result
// is not trimmed; recompose does that.
std::optional<FFTSoftMask::Column> FFTSoftMask::combined(const Column *base, const Column *stroke, Compose mode)
{
    switch (mode) {
    case Compose::Add:
        return mergeColumns(base, stroke, [](float u, float s) { return std::min(u + s, 1.0f); });
    case Compose::Subtract:
        // Scales the base by what the stroke leaves over: 0.8 under a stroke of 0.25 becomes 0.6.
        // Without a stroke column the base keeps its weights.
        return mergeColumns(base, stroke, [](float u, float s) { return u * (1.0f - s); });
    case Compose::Intersect:
        // Without a stroke column each cell becomes 0, so recompose drops the frame. The frame
        // range passed there therefore has to include base frames the stroke never reached, if
        // they are to be cleared.
        return mergeColumns(base, stroke, [](float u, float s) { return std::min(u, s); });
    }
    return std::nullopt;
}

void FFTSoftMask::recompose(FFTClosedRange frames, const FFTSoftMask &base, const FFTSoftMask &stroke, Compose mode)
{
    // Each frame is computed afresh from base and stroke, and its current column is replaced or
    // erased. Repeating the call with the same separate base and stroke thus does not build up
    // weight. Frames outside the range keep what they have, and a reversed range does nothing.
    for (std::int64_t frame = frames.lo; frame <= frames.hi; ++frame) {
        const auto b = base.columns.find(frame);
        const auto s = stroke.columns.find(frame);
        const std::optional<Column> column = combined(
            b == base.columns.end() ? nullptr : &b->second, s == stroke.columns.end() ? nullptr : &s->second, mode);
        std::optional<Column> trimmed = column ? column->trimmed() : std::nullopt;
        if (trimmed)
            columns[frame] = std::move(*trimmed);
        else
            columns.erase(frame);
        // Incrementing past INT64_MAX would be signed overflow, so the loop has to leave before
        // ++frame.
        if (frame == INT64_MAX)
            break;
    }
}

void FFTSoftMask::stroke(FFTCell from, FFTCell to, std::int64_t radiusFrames, std::int64_t radiusBins, double core,
    std::int64_t frameCount, std::int64_t binCount)
{
    if (frameCount < 1 || binCount < 1)
        return;
    const std::int64_t rf = std::max<std::int64_t>(radiusFrames, 0);
    const std::int64_t rb = std::max<std::int64_t>(radiusBins, 0);
    // Scales both axes so that the brush becomes a unit circle and distances can be compared with
    // 1. The + 1 lets radius 0 paint its own cell: the next cell is at distance 1, which the
    // strict d2 < 1 test leaves out. With radius 2, distance 2 becomes 2/3 and is painted,
    // distance 3 is not.
    const double sF = 1.0 / static_cast<double>(rf + 1);
    const double sB = 1.0 / static_cast<double>(rb + 1);
    const Profile cored = profileTable(core);
    // Both choices are existing tables, so the reference binds without a copy. A NaN core fails
    // the test and takes the plain profile.
    const Profile &profile = (core > 0) ? cored : profileTable();
    const std::int64_t firstFrame = std::max<std::int64_t>(0, std::min(from.frame, to.frame) - rf);
    const std::int64_t lastFrame = std::min(frameCount - 1, std::max(from.frame, to.frame) + rf);
    const double dF = sF * static_cast<double>(to.frame - from.frame);
    const double dB = sB * static_cast<double>(to.bin - from.bin);
    const double l2 = dF * dF + dB * dB;
    std::vector<float> weights;
    for (std::int64_t f = firstFrame; f <= lastFrame; ++f) {
        const double px = sF * static_cast<double>(f - from.frame);
        double tLo = 0, tHi = 1;
        if (dF == 0) {
            if (!(std::fabs(px) < 1))
                continue;
        } else {
            // Solves |px - dF * t| <= 1 for the part of the segment close enough to reach this
            // frame, clipped to its two ends. With radius 0 and a move of 10 frames and 20 bins,
            // the fifth frame gives t from 0.4 to 0.6.
            const double t1 = (px - 1) / dF, t2 = (px + 1) / dF;
            tLo = std::max(0.0, std::min(t1, t2));
            tHi = std::min(1.0, std::max(t1, t2));
            if (tHi < tLo)
                continue;
        }
        // Only the bins around that part need testing: in the same example y runs from about 8 to
        // 12, so bins 7…13 are visited instead of the whole sweep. The unit added on either side
        // is the brush radius in scaled terms.
        const double yLo = std::min(dB * tLo, dB * tHi), yHi = std::max(dB * tLo, dB * tHi);
        const std::int64_t lowBin
            = std::max<std::int64_t>(0, from.bin + static_cast<std::int64_t>(std::floor((yLo - 1) / sB)));
        const std::int64_t highBin
            = std::min(binCount - 1, from.bin + static_cast<std::int64_t>(std::ceil((yHi + 1) / sB)));
        if (highBin < lowBin)
            continue;
        weights.assign(static_cast<std::size_t>(highBin - lowBin + 1), 0.0f);
        bool any = false;
        for (std::int64_t b = lowBin; b <= highBin; ++b) {
            const double py = sB * static_cast<double>(b - from.bin);
            double t = 0;
            // Projects the cell onto the segment. Clamping t gives the stroke round ends, and a
            // segment without length keeps t at 0, which avoids dividing by zero.
            if (l2 > 0)
                t = std::clamp((dF * px + dB * py) / l2, 0.0, 1.0);
            const double ex = px - dF * t, ey = py - dB * t;
            const double d2 = ex * ex + ey * ey;
            if (d2 < 1) {
                // The table is indexed by squared distance, which saves a square root per cell.
                // For d2 = 0.25 the index is 256, where the plain profile holds 0.5.
                const float w = profile[static_cast<std::size_t>(std::min(d2 * 1024.0, 1023.0))];
                if (w > 0) {
                    weights[static_cast<std::size_t>(b - lowBin)] = w;
                    any = true;
                }
            }
        }
        if (!any)
            continue;
        Column painted{lowBin, weights};
        const auto existing = columns.find(f);
        // Taking the maximum keeps the joints even when consecutive segments share an end point;
        // adding would darken or brighten each joint. The weights buffer was copied into painted,
        // so it can be refilled for the next frame.
        std::optional<Column> merged = existing == columns.end()
            ? std::optional(painted)
            : mergeColumns(&existing->second, &painted, [](float u, float s) { return std::max(u, s); });
        if (std::optional<Column> trimmed = merged->trimmed())
            columns[f] = std::move(*trimmed);
    }
}

FFTSoftMask FFTSoftMask::filteredAlongBins(std::int64_t reach, bool grow, std::int64_t binCount) const
{
    reach = std::max<std::int64_t>(reach, 0);
    FFTSoftMask result;
    for (const auto &[frame, column] : columns) {
        if (column.weights.empty())
            continue;
        // Growing can reach bins outside the column and is cut to 0…binCount - 1. Shrinking never
        // leaves the column, so binCount plays no part in it.
        const std::int64_t lo = grow ? std::max<std::int64_t>(column.binFrom - reach, 0) : column.binFrom;
        const std::int64_t hi = grow ? std::min(column.lastBin() + reach, binCount - 1) : column.lastBin();
        if (hi < lo)
            continue;
        Column out;
        out.binFrom = lo;
        out.weights.resize(static_cast<std::size_t>(hi - lo + 1));
        for (std::int64_t j = lo; j <= hi; ++j) {
            float value = grow ? 0.0f : 1.0f;
            // A sliding maximum or minimum over 2 * reach + 1 bins. weightAt is 0 outside the
            // column, so shrinking eats in from its ends: full weight on bins 10…14 with reach 1
            // grows to 9…15 and shrinks to 11…13. A column shorter than the window vanishes when
            // trimmed.
            for (std::int64_t k = j - reach; k <= j + reach; ++k)
                value = grow ? std::max(value, column.weightAt(k)) : std::min(value, column.weightAt(k));
            out.weights[static_cast<std::size_t>(j - lo)] = value;
        }
        if (std::optional<Column> trimmed = out.trimmed())
            result.columns.emplace(frame, std::move(*trimmed));
    }
    return result;
}

FFTSoftMask FFTSoftMask::filteredAlongFrames(std::int64_t reach, bool grow, std::int64_t frameCount) const
{
    reach = std::max<std::int64_t>(reach, 0);
    std::vector<std::int64_t> candidates;
    for (const auto &[frame, column] : columns) {
        if (!grow) {
            candidates.push_back(frame);
            continue;
        }
        // Starting after the last candidate keeps the list ascending and free of duplicates.
        // Columns at 3 and 5 with reach 2 add 1…5 and then only 6 and 7.
        const std::int64_t start = std::max(frame - reach, candidates.empty() ? INT64_MIN : candidates.back() + 1);
        for (std::int64_t f = start; f <= frame + reach; ++f)
            candidates.push_back(f);
    }
    FFTSoftMask result;
    for (const std::int64_t candidate : candidates) {
        if (candidate < 0 || candidate > frameCount - 1)
            continue;
        std::vector<const Column *> neighbourhood;
        bool dropped = false;
        for (std::int64_t f = candidate - reach; f <= candidate + reach; ++f) {
            const auto it = columns.find(f);
            const Column *column = it == columns.end() ? nullptr : &it->second;
            // When shrinking, one neighbour without a touched cell would pull the minimum to 0 in
            // each bin, so the frame is given up early. Frames before 0 have normally no column,
            // so a selection that starts at frame 0 shrinks from that side too.
            if (!grow && (!column || !column->hasTouchedCell())) {
                dropped = true;
                break;
            }
            neighbourhood.push_back(column);
        }
        if (dropped)
            continue;
        // The joint extent of the neighbours is enough in both modes: beyond it each neighbour
        // weighs 0. The surplus that shrinking leaves is cut by trimmed() below.
        std::int64_t lo = INT64_MAX, hi = INT64_MIN;
        for (const Column *column : neighbourhood) {
            if (column && !column->weights.empty()) {
                lo = std::min(lo, column->binFrom);
                hi = std::max(hi, column->lastBin());
            }
        }
        if (hi < lo)
            continue;
        Column out;
        out.binFrom = lo;
        out.weights.resize(static_cast<std::size_t>(hi - lo + 1));
        for (std::int64_t bin = lo; bin <= hi; ++bin) {
            float value = grow ? 0.0f : 1.0f;
            for (const Column *column : neighbourhood) {
                const float w = column ? column->weightAt(bin) : 0.0f;
                value = grow ? std::max(value, w) : std::min(value, w);
            }
            out.weights[static_cast<std::size_t>(bin - lo)] = value;
        }
        if (std::optional<Column> trimmed = out.trimmed())
            result.columns.emplace(candidate, std::move(*trimmed));
    }
    return result;
}

const FFTSoftMask::Profile &FFTSoftMask::profileTable()
{
    // call_once lets several threads ask for the table at the same time; the returned reference
    // stays valid because the table is static. Entry i belongs to distance sqrt(i / 1024), so
    // entry 0 is 1 and entry 256 is 0.5.
    static Profile table;
    static std::once_flag once;
    std::call_once(once, [] {
        for (std::size_t i = 0; i < table.size(); ++i)
            table[i]
                = static_cast<float>((std::cos(std::numbers::pi * std::sqrt(static_cast<double>(i) / 1024.0)) + 1) / 2);
    });
    return table;
}

FFTSoftMask::Profile FFTSoftMask::profileTable(double core)
{
    if (!(core > 0))
        return profileTable();
    // Keeps 1 - core above zero for the division below.
    core = std::min(core, 0.999);
    Profile table;
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Stretches the distances from core to 1 over the full cosine. With core 0.5, entry 256
        // (distance 0.5) is still 1 and entry 576 (distance 0.75) is 0.5.
        const double a = (std::sqrt(static_cast<double>(i) / 1024.0) - core) / (1 - core);
        table[i] = a < 0 ? 1.0f : a >= 1 ? 0.0f : static_cast<float>((std::cos(std::numbers::pi * a) + 1) / 2);
    }
    return table;
}

void FFTSoftMask::encode(FFTJSON::Writer &writer) const
{
    writer.beginObject();
    writer.key("columns");
    writer.beginObject();
    // The map order writes the frames ascending. A column without weights is written too, with an
    // empty array, and decode accepts it again.
    for (const auto &[frame, column] : columns) {
        writer.key(std::to_string(frame));
        writer.beginObject();
        writer.key("binFrom");
        writer.integer(column.binFrom);
        writer.key("weights");
        writer.beginArray();
        for (const float w : column.weights)
            writer.real(w);
        writer.endArray();
        writer.endObject();
    }
    writer.endObject();
    writer.endObject();
}

QByteArray FFTSoftMask::toJSON() const
{
    FFTJSON::Writer writer;
    encode(writer);
    return writer.bytes();
}

std::optional<FFTSoftMask> FFTSoftMask::decode(const FFTJSON::Value &value, QString *error)
{
    // error may be null, and it is left untouched when decoding succeeds.
    const auto fail = [error](const QString &message) -> std::optional<FFTSoftMask> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    if (value.type != FFTJSON::Value::Type::Object)
        return fail(QStringLiteral("A soft mask must be a JSON object."));
    const FFTJSON::Value *columns = value.member("columns");
    if (!columns)
        return fail(QStringLiteral("A soft mask has no \"columns\" member."));
    if (columns->type != FFTJSON::Value::Type::Object)
        return fail(QStringLiteral("The \"columns\" of a soft mask must be an object."));
    FFTSoftMask mask;
    for (const auto &[name, entry] : columns->members) {
        std::int64_t frame = 0;
        if (!parseFrameKey(name, &frame))
            return fail(QStringLiteral("The soft mask column \"%1\" is not named by a frame number.")
                            .arg(QString::fromStdString(name)));
        const QString where = QStringLiteral("The soft mask column %1").arg(frame);
        if (entry.type != FFTJSON::Value::Type::Object)
            return fail(where + QStringLiteral(" must be an object."));
        const FFTJSON::Value *binFrom = entry.member("binFrom");
        const FFTJSON::Value *weights = entry.member("weights");
        if (!binFrom || !weights)
            return fail(where + QStringLiteral(" has no \"%1\" member.").arg(binFrom ? "weights" : "binFrom"));
        if (binFrom->type != FFTJSON::Value::Type::Integer)
            return fail(where + QStringLiteral(" has a \"binFrom\" that is not an integer."));
        if (weights->type != FFTJSON::Value::Type::Array)
            return fail(where + QStringLiteral(" has \"weights\" that are not an array."));
        // The number of weights is limited as well as the first bin, because lastBin() adds the
        // two.
        if (FFTIsBeyondAnySpectrum(binFrom->integer)
            || weights->elements.size() > static_cast<std::size_t>(FFTLargestCellIndex))
            return fail(where + QStringLiteral(" lies beyond any spectrum."));
        Column column;
        column.binFrom = binFrom->integer;
        column.weights.reserve(weights->elements.size());
        for (const FFTJSON::Value &w : weights->elements) {
            if (!w.isNumber())
                return fail(where + QStringLiteral(" has a weight that is not a number."));
            column.weights.push_back(static_cast<float>(w.number()));
        }
        // Different names can give the same frame, such as "7" and "007"; the one visited later
        // replaces the earlier.
        mask.columns[frame] = std::move(column);
    }
    return mask;
}
