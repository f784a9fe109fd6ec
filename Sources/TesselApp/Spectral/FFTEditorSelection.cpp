/*
 * Builds, measures, combines and serialises selections of spectrum cells. Set operations take one
 * of two paths: when both operands are hard, they work frame by frame on the span lists from
 * columns(), using the static list helpers; when either is soft, the work is done on per-bin
 * weights. The list helpers pass their input through merged() first, so callers may hand them
 * unsorted or overlapping ranges. encode() and decode() mirror each other, and decode() checks
 * types, limits and order before it builds a selection.
 */
#include "TesselApp/Spectral/FFTEditorSelection.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace {

using JSONType = FFTJSON::Value::Type;

/// The region's unsigned fields from signed bounds; nothing when the range lies wholly below 0.
std::optional<std::pair<std::uint64_t, std::uint64_t>> nonNegative(FFTClosedRange range)
{
    // A range that straddles 0 is cut, not dropped: -3 to 5 gives 0 to 5. Without the cut, the
    // cast of a negative bound to unsigned would wrap to a huge value.
    if (range.hi < 0 || range.isEmpty())
        return std::nullopt;
    return std::pair{
        static_cast<std::uint64_t>(std::max<std::int64_t>(range.lo, 0)), static_cast<std::uint64_t>(range.hi)};
}

void encodeRange(FFTJSON::Writer &writer, FFTClosedRange range)
{
    writer.beginArray();
    writer.integer(range.lo);
    writer.integer(range.hi);
    writer.endArray();
}

// Returns false in every case, so that a caller can report a fault and leave in one statement. A
// null `error` discards the message.
bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

// Writes both bounds to `range` before checking them, so the output is meaningful only when the
// result is true. Equal bounds are accepted and stand for a single frame or bin.
bool decodeRange(const FFTJSON::Value &value, const QString &what, FFTClosedRange *range, QString *error)
{
    if (value.type != JSONType::Array || value.elements.size() != 2 || value.elements[0].type != JSONType::Integer
        || value.elements[1].type != JSONType::Integer)
        return fail(error, QStringLiteral("The %1 of a selection must be a pair of integers.").arg(what));
    range->lo = value.elements[0].integer;
    range->hi = value.elements[1].integer;
    // The limit is tested before the order, so a pair that breaks both rules is reported as lying
    // beyond any spectrum.
    if (FFTIsBeyondAnySpectrum(range->lo) || FFTIsBeyondAnySpectrum(range->hi))
        return fail(error,
            QStringLiteral("The %1 of a selection lie beyond any spectrum (%2 to %3).")
                .arg(what)
                .arg(range->lo)
                .arg(range->hi));
    if (range->hi < range->lo)
        return fail(error,
            QStringLiteral("The %1 of a selection run backwards (%2 to %3).").arg(what).arg(range->lo).arg(range->hi));
    return true;
}

// Unwraps the "_0" member in which the spans and soft cases keep their content. The pointer refers
// into `caseValue` and is usable only as long as that value lives; null means that the fault was
// already reported.
const FFTJSON::Value *payload(const FFTJSON::Value &caseValue, QString *error, const char *caseName)
{
    if (caseValue.type != JSONType::Object) {
        fail(error, QStringLiteral("The \"%1\" selection must be an object.").arg(QLatin1String(caseName)));
        return nullptr;
    }
    const FFTJSON::Value *inner = caseValue.member("_0");
    if (!inner)
        fail(error, QStringLiteral("The \"%1\" selection has no \"_0\" member.").arg(QLatin1String(caseName)));
    return inner;
}

} // namespace

FFTEditorSelection FFTEditorSelection::rectangle(FFTClosedRange frames, FFTClosedRange bins)
{
    return FFTEditorSelection(Rectangle{frames, bins});
}

FFTEditorSelection FFTEditorSelection::spans(FFTColumnMap columns)
{
    return FFTEditorSelection(std::move(columns));
}

FFTEditorSelection FFTEditorSelection::soft(FFTSoftMask mask)
{
    return FFTEditorSelection(std::move(mask));
}

// The common hard form on which the set operations and transforms build. A rectangle is unrolled
// into one entry per frame, so the cost grows with its frame count, and each entry holds the same
// single bin range.
FFTColumnMap FFTEditorSelection::columns() const
{
    if (const Rectangle *r = rectangleValue()) {
        FFTColumnMap map;
        for (std::int64_t f = r->frames.lo; f <= r->frames.hi; ++f) {
            map.emplace_hint(map.end(), f, FFTSpanList{r->bins});
            // When the last frame is INT64_MAX the loop condition can never turn false, and the
            // increment would overflow, so the loop has to end here.
            if (f == INT64_MAX)
                break;
        }
        return map;
    }
    if (const FFTColumnMap *map = spansValue())
        return *map;
    if (const FFTSoftMask *mask = softValue())
        return mask->spans();
    return {};
}

// A rectangle counts as non-empty without a look at its ranges. A span map may hold frames with
// empty lists, as decode() accepts them, so it is empty when no frame has a range, not just when
// the map has no entries.
bool FFTEditorSelection::isEmpty() const
{
    switch (kind()) {
    case Kind::None:
        return true;
    case Kind::Rectangle:
        return false;
    case Kind::Spans:
        return std::all_of(spansValue()->begin(), spansValue()->end(), [](const auto &e) { return e.second.empty(); });
    case Kind::Soft:
        return softValue()->isEmpty();
    }
    return true;
}

std::optional<FFTClosedRange> FFTEditorSelection::frameBounds() const
{
    if (const Rectangle *r = rectangleValue())
        return r->frames;
    if (const FFTColumnMap *map = spansValue()) {
        std::optional<FFTClosedRange> bounds;
        for (const auto &[frame, list] : *map) {
            // Frames without ranges must not stretch the bounds: with ranges in frames 4 and 6 and
            // an empty list in frame 9, the result is 4 to 6.
            if (list.empty())
                continue;
            if (!bounds)
                bounds = FFTClosedRange{frame, frame};
            // Frames are visited in ascending order, so the latest non-empty one is the upper
            // bound.
            bounds->hi = frame;
        }
        return bounds;
    }
    if (const FFTSoftMask *mask = softValue()) {
        if (mask->columns.empty())
            return std::nullopt;
        return FFTClosedRange{mask->columns.begin()->first, mask->columns.rbegin()->first};
    }
    return std::nullopt;
}

// Every range has to be visited, because the lists in a span map need not be sorted or merged.
std::optional<FFTClosedRange> FFTEditorSelection::binBounds() const
{
    if (const Rectangle *r = rectangleValue())
        return r->bins;
    if (const FFTColumnMap *map = spansValue()) {
        std::optional<FFTClosedRange> bounds;
        for (const auto &[frame, list] : *map) {
            for (const FFTClosedRange &range : list) {
                if (!bounds)
                    bounds = range;
                bounds->lo = std::min(bounds->lo, range.lo);
                bounds->hi = std::max(bounds->hi, range.hi);
            }
        }
        return bounds;
    }
    if (const FFTSoftMask *mask = softValue())
        return mask->binBounds();
    return std::nullopt;
}

std::int64_t FFTEditorSelection::cellCount() const
{
    if (const Rectangle *r = rectangleValue())
        return (r->frames.hi - r->frames.lo + 1) * (r->bins.hi - r->bins.lo + 1);
    if (const FFTColumnMap *map = spansValue()) {
        std::int64_t count = 0;
        for (const auto &[frame, list] : *map) {
            for (const FFTClosedRange &range : list)
                count += range.hi - range.lo + 1;
        }
        return count;
    }
    if (const FFTSoftMask *mask = softValue())
        return mask->cellCount();
    return 0;
}

// Takes the middle of the lowest band only, not of the whole selection, so separate bands higher
// up have no influence. The result is in the unit of `sampleRate`; it is missing for an FFT size
// of 0 or less and for a selection without a band.
std::optional<double> FFTEditorSelection::centreFrequency(double sampleRate, std::int64_t fftSize) const
{
    if (fftSize <= 0)
        return std::nullopt;
    std::optional<FFTClosedRange> band;
    if (const Rectangle *r = rectangleValue()) {
        band = r->bins;
    } else if (const FFTSoftMask *mask = softValue()) {
        band = mask->lowestSpan();
    } else if (const FFTColumnMap *map = spansValue()) {
        for (const auto &[frame, list] : *map) {
            for (const FFTClosedRange &range : list) {
                // The strict comparison keeps the first range found when several start at the same
                // bin, so the earliest frame decides how wide the band is.
                if (!band || range.lo < band->lo)
                    band = range;
            }
        }
    }
    if (!band)
        return std::nullopt;
    // Bins 10 to 20 at a rate of 48000 and an FFT size of 1024 give 15 * 48000 / 1024 = 703.125.
    return static_cast<double>(band->lo + band->hi) * 0.5 * sampleRate / static_cast<double>(fftSize);
}

std::vector<TesselFFTRegion> FFTEditorSelection::regions() const
{
    std::vector<TesselFFTRegion> result;
    // Emits one region per bin range for a block of frames. A frame block wholly below 0 yields
    // nothing, and a bin range wholly below 0 is skipped on its own.
    const auto addRegions = [&result](FFTClosedRange frames, const FFTSpanList &list) {
        const auto f = nonNegative(frames);
        if (!f)
            return;
        for (const FFTClosedRange &range : list) {
            if (const auto b = nonNegative(range))
                result.push_back({f->first, f->second, b->first, b->second});
        }
    };
    if (const Rectangle *r = rectangleValue()) {
        addRegions(r->frames, FFTSpanList{r->bins});
    } else if (const FFTColumnMap *map = spansValue()) {
        // Points at a list inside the selection's own map, which does not change during the loop,
        // so no copy is needed. It is null until the first frame has been seen.
        const FFTSpanList *runList = nullptr;
        FFTClosedRange run;
        for (const auto &[frame, list] : *map) {
            // Consecutive frames with identical lists become one run. If frames 4, 5, 6 and 8 all
            // hold bins 10 to 20, the result is one region for 4 to 6 and another for 8, since the
            // gap at 7 ends the run. Lists that cover the same cells in another order or division
            // do not compare equal.
            if (runList && frame == run.hi + 1 && list == *runList) {
                run.hi = frame;
                continue;
            }
            if (runList)
                addRegions(run, *runList);
            runList = &list;
            run = {frame, frame};
        }
        // The loop writes a run only when the next one begins, so the last run is still pending
        // here.
        if (runList)
            addRegions(run, *runList);
    } else if (const FFTSoftMask *mask = softValue()) {
        result = mask->regions();
    }
    return result;
}

// Brings a list into the normal form the other helpers rely on: sorted by lower bound, with
// overlapping and directly adjoining ranges joined. A list of one or no range is already in that
// form.
FFTSpanList FFTEditorSelection::merged(FFTSpanList list)
{
    if (list.size() < 2)
        return list;
    std::stable_sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.lo < b.lo; });
    FFTSpanList result;
    result.reserve(list.size());
    result.push_back(list.front());
    for (std::size_t i = 1; i < list.size(); ++i) {
        FFTClosedRange &last = result.back();
        // Only a gap of at least one bin starts a new range. After 1 to 3, a range from 4 joins
        // because 3 < 3 is false, while a range from 5 stays apart because 3 < 4 is true.
        if (last.hi < list[i].lo - 1)
            result.push_back(list[i]);
        else
            last.hi = std::max(last.hi, list[i].hi);
    }
    return result;
}

// Walks the merged list with `c` as the first bin not yet dealt with and emits the gap before each
// range. For 3 to 5 within 0 to 9, it emits 0 to 2, moves `c` to 6, and the tail after the loop
// adds 6 to 9.
FFTSpanList FFTEditorSelection::complement(const FFTSpanList &list, FFTClosedRange within)
{
    FFTSpanList result;
    std::int64_t c = within.lo;
    for (const FFTClosedRange &range : merged(list)) {
        if (c > within.hi)
            break;
        // The minimum cuts the gap at the window's end when the next range begins beyond it.
        if (c < range.lo)
            result.push_back({c, std::min(range.lo - 1, within.hi)});
        // A range that ends below the window must not pull `c` back under within.lo.
        c = std::max(c, range.hi + 1);
    }
    if (c <= within.hi)
        result.push_back({c, within.hi});
    return result;
}

FFTSpanList FFTEditorSelection::intersect(const FFTSpanList &x, const FFTSpanList &y)
{
    // Merging first keeps overlapping ranges within one input from producing the same cells twice.
    const FFTSpanList mx = merged(x), my = merged(y);
    FFTSpanList result;
    for (const FFTClosedRange &a : mx) {
        for (const FFTClosedRange &b : my) {
            const FFTClosedRange overlap{std::max(a.lo, b.lo), std::min(a.hi, b.hi)};
            if (!overlap.isEmpty())
                result.push_back(overlap);
        }
    }
    return merged(std::move(result));
}

// The first argument is what gets removed, the second is what it is removed from. Removing 4 to 5
// from 2 to 8 takes the complement within 2 to 8, which is 2 to 3 and 6 to 8, and intersects it
// with the original list.
FFTSpanList FFTEditorSelection::subtract(const FFTSpanList &b, const FFTSpanList &from)
{
    if (b.empty())
        return merged(from);
    if (from.empty())
        return {};
    // The complement needs a finite window, and the extent of `from` is enough, as nothing outside
    // it can be part of the result.
    FFTClosedRange bounds = from.front();
    for (const FFTClosedRange &range : from) {
        bounds.lo = std::min(bounds.lo, range.lo);
        bounds.hi = std::max(bounds.hi, range.hi);
    }
    return intersect(from, complement(b, bounds));
}

FFTSoftMask FFTEditorSelection::mask() const
{
    if (const FFTSoftMask *own = softValue())
        return *own;
    return FFTSoftMask::fromHard(columns());
}

// An empty operand returns the other one untouched, with its kind kept. Otherwise two hard
// selections give spans, even when the result happens to form a rectangle, and a soft operand on
// either side makes the result soft.
FFTEditorSelection FFTEditorSelection::unionOf(const FFTEditorSelection &a, const FFTEditorSelection &b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    if (a.kind() != Kind::Soft && b.kind() != Kind::Soft) {
        FFTColumnMap result = a.columns();
        for (auto &[frame, list] : b.columns()) {
            // Creates an empty list for a frame that only `b` has, so that the same insert and
            // merge serve both cases.
            FFTSpanList &target = result[frame];
            target.insert(target.end(), list.begin(), list.end());
            target = merged(std::move(target));
        }
        return spans(std::move(result));
    }
    return soft(FFTSoftMask::unionOf(a.mask(), b.mask()));
}

// Hard cells are removed outright, while soft weights remove in proportion. When nothing is left
// the result is none(), not an empty map or mask, which matters because equality distinguishes
// these cases.
FFTEditorSelection FFTEditorSelection::subtracting(const FFTEditorSelection &other) const
{
    if (other.isEmpty() || isEmpty())
        return *this;
    if (kind() != Kind::Soft && other.kind() != Kind::Soft) {
        const FFTColumnMap b = other.columns();
        FFTColumnMap result;
        for (const auto &[frame, list] : columns()) {
            const auto it = b.find(frame);
            // A frame missing from the other selection subtracts an empty list, which leaves this
            // frame's cells in merged form.
            FFTSpanList d = subtract(it == b.end() ? FFTSpanList{} : it->second, list);
            if (!d.empty())
                result.emplace_hint(result.end(), frame, std::move(d));
        }
        return result.empty() ? none() : spans(std::move(result));
    }
    FFTSoftMask m = mask();
    const FFTSoftMask *otherMask = other.softValue();
    // Filled only when the other selection is hard, so its spans can be applied directly without
    // building a mask for them.
    const FFTColumnMap otherHard = otherMask ? FFTColumnMap{} : other.columns();
    FFTSoftMask result;
    for (auto &[frame, column] : m.columns) {
        if (otherMask) {
            const auto it = otherMask->columns.find(frame);
            if (it != otherMask->columns.end()) {
                for (std::size_t i = 0; i < column.weights.size(); ++i)
                    column.weights[i] *= 1.0f - it->second.weightAt(column.binFrom + static_cast<std::int64_t>(i));
            }
        } else if (const auto it = otherHard.find(frame); it != otherHard.end()) {
            for (const FFTClosedRange &range : it->second) {
                // The range is clamped to the bins this column stores. Without that, the index
                // below could be negative or run past the end of the weights.
                for (std::int64_t bin = std::max(range.lo, column.binFrom); bin <= std::min(range.hi, column.lastBin());
                     ++bin)
                    column.weights[static_cast<std::size_t>(bin - column.binFrom)] = 0.0f;
            }
        }
        // A column for which trimmed() returns nothing is left out of the result.
        if (std::optional<FFTSoftMask::Column> trimmed = column.trimmed())
            result.columns.emplace_hint(result.columns.end(), frame, std::move(*trimmed));
    }
    return result.isEmpty() ? none() : soft(std::move(result));
}

// With a soft operand, each cell keeps the smaller of the two weights, so 0.8 and 0.3 give 0.3.
// Walking only this mask's cells is enough, because a cell missing here could only come out as 0.
FFTEditorSelection FFTEditorSelection::intersecting(const FFTEditorSelection &other) const
{
    if (other.isEmpty() || isEmpty())
        return none();
    if (kind() != Kind::Soft && other.kind() != Kind::Soft) {
        const FFTColumnMap b = other.columns();
        FFTColumnMap result;
        for (const auto &[frame, list] : columns()) {
            const auto it = b.find(frame);
            FFTSpanList overlap = intersect(list, it == b.end() ? FFTSpanList{} : it->second);
            if (!overlap.empty())
                result.emplace_hint(result.end(), frame, std::move(overlap));
        }
        return result.empty() ? none() : spans(std::move(result));
    }
    FFTSoftMask m = mask();
    const FFTSoftMask n = other.mask();
    FFTSoftMask result;
    for (auto &[frame, column] : m.columns) {
        const auto it = n.columns.find(frame);
        for (std::size_t i = 0; i < column.weights.size(); ++i) {
            const float v
                = it == n.columns.end() ? 0.0f : it->second.weightAt(column.binFrom + static_cast<std::int64_t>(i));
            column.weights[i] = std::min(column.weights[i], v);
        }
        if (std::optional<FFTSoftMask::Column> trimmed = column.trimmed())
            result.columns.emplace_hint(result.columns.end(), frame, std::move(*trimmed));
    }
    return result.isEmpty() ? none() : soft(std::move(result));
}

// Writes an object with exactly one member, named after the case, which is what decode() requires.
// A rectangle holds its "frames" and "bins" directly, whereas spans and soft put their content one
// level deeper, under "_0".
void FFTEditorSelection::encode(FFTJSON::Writer &writer) const
{
    writer.beginObject();
    switch (kind()) {
    case Kind::None:
        writer.key("none");
        writer.beginObject();
        writer.endObject();
        break;
    case Kind::Rectangle:
        writer.key("rectangle");
        writer.beginObject();
        writer.key("frames");
        encodeRange(writer, rectangleValue()->frames);
        writer.key("bins");
        encodeRange(writer, rectangleValue()->bins);
        writer.endObject();
        break;
    case Kind::Spans:
        writer.key("spans");
        writer.beginObject();
        writer.key("_0");
        writer.beginObject();
        for (const auto &[frame, list] : *spansValue()) {
            // Object keys are strings, so the frame number is written in decimal and parsed back
            // in decode().
            writer.key(std::to_string(frame));
            writer.beginArray();
            for (const FFTClosedRange &range : list)
                encodeRange(writer, range);
            writer.endArray();
        }
        writer.endObject();
        writer.endObject();
        break;
    case Kind::Soft:
        writer.key("soft");
        writer.beginObject();
        writer.key("_0");
        softValue()->encode(writer);
        writer.endObject();
        break;
    }
    writer.endObject();
}

QByteArray FFTEditorSelection::toJSON() const
{
    FFTJSON::Writer writer;
    encode(writer);
    return writer.bytes();
}

// Identifies the case by its member name, then validates the content. Nothing is returned on the
// first fault, so a partly read selection never reaches the caller.
std::optional<FFTEditorSelection> FFTEditorSelection::decode(const FFTJSON::Value &value, QString *error)
{
    if (value.type != JSONType::Object) {
        fail(error, QStringLiteral("A selection must be a JSON object."));
        return std::nullopt;
    }
    // The order must match the case numbers in the switch below, where "soft" is handled by the
    // default branch.
    static const char *const caseNames[] = {"none", "rectangle", "spans", "soft"};
    const FFTJSON::Value *caseValue = nullptr;
    int caseIndex = -1, found = 0;
    for (int i = 0; i < 4; ++i) {
        if (const FFTJSON::Value *v = value.member(caseNames[i])) {
            caseValue = v;
            caseIndex = i;
            ++found;
        }
    }
    // Members with other names are not counted and so do not cause a failure. Two known names
    // together are refused, since the loop would otherwise silently pick the last.
    if (found != 1) {
        fail(error, QStringLiteral("Invalid number of keys found, expected one."));
        return std::nullopt;
    }
    switch (caseIndex) {
    case 0:
        if (caseValue->type != JSONType::Object) {
            fail(error, QStringLiteral("The \"none\" selection must be an object."));
            return std::nullopt;
        }
        return none();
    case 1: {
        if (caseValue->type != JSONType::Object) {
            fail(error, QStringLiteral("The \"rectangle\" selection must be an object."));
            return std::nullopt;
        }
        const FFTJSON::Value *frames = caseValue->member("frames");
        const FFTJSON::Value *bins = caseValue->member("bins");
        if (!frames || !bins) {
            fail(error,
                QStringLiteral("The \"rectangle\" selection has no \"%1\" member.").arg(frames ? "bins" : "frames"));
            return std::nullopt;
        }
        Rectangle r;
        if (!decodeRange(*frames, QStringLiteral("frames"), &r.frames, error)
            || !decodeRange(*bins, QStringLiteral("bins"), &r.bins, error))
            return std::nullopt;
        return FFTEditorSelection(r);
    }
    case 2: {
        const FFTJSON::Value *map = payload(*caseValue, error, "spans");
        if (!map)
            return std::nullopt;
        if (map->type != JSONType::Object) {
            fail(error, QStringLiteral("The frames of a \"spans\" selection must be an object."));
            return std::nullopt;
        }
        FFTColumnMap columns;
        // Ranges are stored as they were read, without sorting or merging, so a selection that is
        // encoded again keeps its original division.
        for (const auto &[name, list] : map->members) {
            std::int64_t frame = 0;
            const auto parsed = std::from_chars(name.data(), name.data() + name.size(), frame);
            // The whole name must be consumed: "12a" parses as 12 but stops at the letter and is
            // refused. Negative frames such as "-3" pass, and regions() cuts them later.
            if (name.empty() || parsed.ec != std::errc() || parsed.ptr != name.data() + name.size()
                || FFTIsBeyondAnySpectrum(frame)) {
                fail(error,
                    QStringLiteral("The \"spans\" selection names a frame \"%1\" that is not an integer.")
                        .arg(QString::fromStdString(name)));
                return std::nullopt;
            }
            if (list.type != JSONType::Array) {
                fail(error, QStringLiteral("The bin ranges of frame %1 must be an array.").arg(frame));
                return std::nullopt;
            }
            FFTSpanList ranges;
            ranges.reserve(list.elements.size());
            for (const FFTJSON::Value &element : list.elements) {
                FFTClosedRange range;
                if (!decodeRange(element, QStringLiteral("bins of frame %1").arg(frame), &range, error))
                    return std::nullopt;
                ranges.push_back(range);
            }
            // Names that denote the same number, such as "4" and "04", share one entry, and the
            // one read later replaces the earlier.
            columns[frame] = std::move(ranges);
        }
        return spans(std::move(columns));
    }
    default: {
        const FFTJSON::Value *inner = payload(*caseValue, error, "soft");
        if (!inner)
            return std::nullopt;
        std::optional<FFTSoftMask> mask = FFTSoftMask::decode(*inner, error);
        if (!mask)
            return std::nullopt;
        return soft(std::move(*mask));
    }
    }
}

std::optional<FFTEditorSelection> FFTEditorSelection::fromJSON(const QByteArray &json, QString *error)
{
    const std::optional<FFTJSON::Value> value = FFTJSON::parse(json, error);
    if (!value)
        return std::nullopt;
    return decode(*value, error);
}
