#pragma once

#include "TesselApp/Spectral/FFTCellRange.h"
#include "TesselApp/Spectral/FFTJSON.h"

#include "TesselCore/ObjectModel/TesselFFTEdit.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

/// A weighted selection: one column of weights 0…1 per frame that has any. A cell is touched when
/// its weight is above 0 and hard-selected when it is at least 0.5 (NaN is neither). The building
/// operations keep every column trimmed and drop columns without a weight above 0; decoded masks
/// are taken as they are and every query works on any content.
class FFTSoftMask
{
public:
    struct Column
    {
        std::int64_t binFrom = 0;
        std::vector<float> weights;

        /// The weight of an absolute bin; 0 outside the column.
        float weightAt(std::int64_t bin) const
        {
            const std::int64_t i = bin - binFrom;
            return i >= 0 && i < static_cast<std::int64_t>(weights.size()) ? weights[static_cast<std::size_t>(i)]
                                                                           : 0.0f;
        }
        std::int64_t lastBin() const { return binFrom + static_cast<std::int64_t>(weights.size()) - 1; }
        /// Runs of bins with weight ≥ 0.5, ascending, in absolute bins.
        FFTSpanList spans() const;
        /// Without the leading and trailing weights that are not above 0; nothing when none is.
        std::optional<Column> trimmed() const;
        bool hasTouchedCell() const;
        friend bool operator==(const Column &, const Column &) = default;
    };

    enum class Compose { Add, Subtract, Intersect };

    std::map<std::int64_t, Column> columns;

    FFTSoftMask() = default;
    /// Weight 1 on every listed bin; the bins between a frame's ranges get 0.
    static FFTSoftMask fromHard(const FFTColumnMap &hard);

    /// One region per column with a touched cell, frames ascending, covering the whole column span.
    /// Columns at negative frames or wholly below bin 0 are left out, a column reaching below bin 0
    /// starts at 0: a region's unsigned fields never wrap.
    std::vector<TesselFFTRegion> regions() const;
    std::optional<FFTClosedRange> binBounds() const;
    std::optional<FFTClosedRange> lowestSpan() const;
    std::int64_t cellCount() const;
    FFTColumnMap spans() const;
    FFTColumnMap spans(FFTClosedRange frames) const;
    bool isEmpty() const;

    /// Per-cell maximum.
    static FFTSoftMask unionOf(const FFTSoftMask &a, const FFTSoftMask &b);
    /// Per-cell min(a + b, 1).
    static FFTSoftMask strengthened(const FFTSoftMask &a, const FFTSoftMask &b);
    static std::optional<Column> combined(const Column *base, const Column *stroke, Compose mode);
    void recompose(FFTClosedRange frames, const FFTSoftMask &base, const FFTSoftMask &stroke, Compose mode);
    /// Paints one feathered brush segment (an ellipse of semi-axes radius + 1 swept from `from` to
    /// `to`), merging by per-cell maximum.
    void stroke(FFTCell from, FFTCell to, std::int64_t radiusFrames, std::int64_t radiusBins, double core,
        std::int64_t frameCount, std::int64_t binCount);
    FFTSoftMask filteredAlongBins(std::int64_t reach, bool grow, std::int64_t binCount) const;
    FFTSoftMask filteredAlongFrames(std::int64_t reach, bool grow, std::int64_t frameCount) const;

    using Profile = std::array<float, 1024>;
    /// The raised cosine over the squared normalised distance, built once.
    static const Profile &profileTable();
    /// The same with the inner fraction `core` (at most 0.999) at full weight; plain for core ≤ 0 or NaN.
    static Profile profileTable(double core);

    /// {"columns":{"<frame>":{"binFrom":…,"weights":[…]}}}
    void encode(FFTJSON::Writer &writer) const;
    QByteArray toJSON() const;
    /// Nothing, with `error` naming the fault, when a member is missing or of the wrong type.
    static std::optional<FFTSoftMask> decode(const FFTJSON::Value &value, QString *error);

    friend bool operator==(const FFTSoftMask &, const FFTSoftMask &) = default;
};
