#pragma once

#include "TesselApp/Spectral/FFTCellRange.h"
#include "TesselApp/Spectral/FFTJSON.h"
#include "TesselApp/Spectral/FFTSoftMask.h"

#include "TesselCore/ObjectModel/TesselFFTEdit.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

struct FFTLassoPoint;

/// Which cells of the spectrum are selected: nothing, a rectangle, per-frame bin spans or a soft
/// mask. An immutable value: every operation answers a new selection. Equality is by case, so a
/// rectangle never equals the spans of its cells.
class FFTEditorSelection
{
public:
    enum class Kind { None, Rectangle, Spans, Soft };
    struct Rectangle
    {
        FFTClosedRange frames;
        FFTClosedRange bins;
        friend bool operator==(const Rectangle &, const Rectangle &) = default;
    };

    FFTEditorSelection() = default;
    static FFTEditorSelection none() { return {}; }
    static FFTEditorSelection rectangle(FFTClosedRange frames, FFTClosedRange bins);
    static FFTEditorSelection spans(FFTColumnMap columns);
    static FFTEditorSelection soft(FFTSoftMask mask);

    Kind kind() const { return static_cast<Kind>(m_value.index()); }
    /// Null unless the selection is of that case.
    const Rectangle *rectangleValue() const { return std::get_if<Rectangle>(&m_value); }
    const FFTColumnMap *spansValue() const { return std::get_if<FFTColumnMap>(&m_value); }
    const FFTSoftMask *softValue() const { return std::get_if<FFTSoftMask>(&m_value); }

    /// The hard view: a soft mask gives its cells of weight ≥ 0.5.
    FFTColumnMap columns() const;
    bool isEmpty() const;
    std::optional<FFTClosedRange> frameBounds() const;
    std::optional<FFTClosedRange> binBounds() const;
    std::int64_t cellCount() const;
    std::optional<double> centreFrequency(double sampleRate, std::int64_t fftSize) const;
    /// Rectangles covering the selection, frames ascending. Ranges lying wholly below 0 are left
    /// out and partial ones start at 0, so a decoded selection can never wrap a region's fields.
    std::vector<TesselFFTRegion> regions() const;

    static FFTSpanList merged(FFTSpanList list);
    static FFTSpanList complement(const FFTSpanList &list, FFTClosedRange within);
    static FFTSpanList intersect(const FFTSpanList &x, const FFTSpanList &y);
    static FFTSpanList subtract(const FFTSpanList &b, const FFTSpanList &from);

    static FFTEditorSelection unionOf(const FFTEditorSelection &a, const FFTEditorSelection &b);
    FFTEditorSelection subtracting(const FFTEditorSelection &other) const;
    FFTEditorSelection intersecting(const FFTEditorSelection &other) const;

    // Transforms (FFTEditorSelectionTransforms.cpp).
    FFTEditorSelection inverted(std::int64_t frameCount, std::int64_t binCount) const;
    FFTEditorSelection invertedFrequencies(std::int64_t binCount) const;
    FFTEditorSelection expanded(
        std::int64_t byFrames, std::int64_t bins, std::int64_t frameCount, std::int64_t binCount) const;
    FFTEditorSelection shifted(
        std::int64_t byFrames, std::int64_t bins, std::int64_t frameCount, std::int64_t binCount) const;
    std::vector<FFTEditorSelection> components() const;
    static FFTEditorSelection brushing(const FFTEditorSelection &base, FFTCell from, FFTCell to,
        std::int64_t radiusFrames, std::int64_t radiusBins, std::int64_t frameCount, std::int64_t binCount);

    /// Maps a continuous bin coordinate to the vertical coordinate the lasso was drawn in, and back.
    struct BinAxis
    {
        std::function<double(double)> toDrawn;
        std::function<double(double)> fromDrawn;
    };
    /// The cells whose centres lie inside the polygon (even-odd rule); FFTLassoPoint.cpp.
    static FFTEditorSelection polygon(const std::vector<FFTLassoPoint> &points, std::int64_t frameCount,
        std::int64_t binCount, const std::optional<BinAxis> &binAxis = std::nullopt);

    void encode(FFTJSON::Writer &writer) const;
    QByteArray toJSON() const;
    static std::optional<FFTEditorSelection> decode(const FFTJSON::Value &value, QString *error);
    /// Nothing, with `error` naming the fault, for text that is not a selection.
    static std::optional<FFTEditorSelection> fromJSON(const QByteArray &json, QString *error);

    friend bool operator==(const FFTEditorSelection &, const FFTEditorSelection &) = default;

private:
    struct Nothing
    {
        friend bool operator==(const Nothing &, const Nothing &) = default;
    };
    explicit FFTEditorSelection(std::variant<Nothing, Rectangle, FFTColumnMap, FFTSoftMask> value)
        : m_value(std::move(value))
    { }
    /// The mask of a soft selection, or weight 1 on the hard view's cells.
    FFTSoftMask mask() const;

    std::variant<Nothing, Rectangle, FFTColumnMap, FFTSoftMask> m_value;
};
