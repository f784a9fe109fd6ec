/*
 * Finds the partials of the selected sound and replaces the selection with their spans. As a
 * fundamental, each separate part of the selection starts its own series and the results are
 * combined. In the other modes the session first estimates a fundamental below the selected
 * frequency, and the selection's partial number then sets which harmonics are searched. Either way
 * the outcome, including a failure to find anything, is reported as a notice.
 */
#include "TesselApp/Spectral/FFTEditorState.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Serves as an open upper end for a harmonic range.
constexpr std::int64_t everyHarmonic = std::numeric_limits<std::int64_t>::max();

// Uses the frame with the most spans, since a partial may be absent from some frames: frames
// holding 3, 5 and 4 spans give 5.
std::int64_t partialCount(const FFTColumnMap &spans)
{
    std::size_t count = 0;
    for (const auto &[frame, list] : spans)
        count = std::max(count, list.size());
    return static_cast<std::int64_t>(count);
}

QString countText(std::int64_t count)
{
    return count == 1 ? QStringLiteral("1 partial") : QStringLiteral("%1 partials").arg(count);
}

QString wholeHz(double hz)
{
    // Rounding a NaN or infinity to an integer has no defined result, so those print as 0.
    return QString::number(std::isfinite(hz) ? std::llround(hz) : 0);
}

QString nothingFoundAt(double hz)
{
    return QStringLiteral("Nothing found at ") + wholeHz(hz) + QStringLiteral(" Hz or its partials.");
}

/// The first and last frame of a part that holds any cell.
std::optional<FFTClosedRange> framesOfPart(const FFTEditorSelection &part)
{
    if (const auto *r = part.rectangleValue())
        return r->frames;
    if (const auto *spans = part.spansValue()) {
        std::optional<FFTClosedRange> frames;
        // Depends on the map running in ascending frame order: the first non-empty frame sets both
        // ends and later ones push hi forward. Empty frames in between stay inside the range.
        for (const auto &[frame, list] : *spans) {
            if (list.empty())
                continue;
            if (!frames)
                frames = FFTClosedRange{frame, frame};
            frames->hi = frame;
        }
        return frames;
    }
    if (const auto *mask = part.softValue()) {
        if (mask->columns.empty())
            return std::nullopt;
        return FFTClosedRange{mask->columns.begin()->first, mask->columns.rbegin()->first};
    }
    return std::nullopt;
}

} // namespace

void FFTEditorState::findPartials(PartialRange range)
{
    const auto &shape = m_session->shape();
    if (range == PartialRange::AsFundamental) {
        // Components are handled one by one so that two separate notes are not averaged into a
        // single centre frequency.
        const std::vector<FFTEditorSelection> parts = m_selection.components();
        std::vector<double> fundamentals;
        FFTColumnMap combined;
        for (const FFTEditorSelection &part : parts) {
            const auto hz = part.centreFrequency(shape.sampleRate, shape.fftSize);
            const auto frames = framesOfPart(part);
            // A part without a centre frequency or any cells is skipped, and one whose series
            // turns up nothing is left out below, without stopping the rest.
            if (!hz || !frames)
                continue;
            const FFTColumnMap spans = m_session->partialSpans(
                *hz, *frames, widthBins(), m_floorDB, {1, everyHarmonic}, m_seriesToleranceCents);
            if (spans.empty())
                continue;
            fundamentals.push_back(*hz);
            for (const auto &[frame, list] : spans) {
                // Creates the frame's list on first use and appends to it afterwards, so several
                // series can share a frame.
                FFTSpanList &into = combined[frame];
                into.insert(into.end(), list.begin(), list.end());
            }
        }
        if (combined.empty()) {
            setNotice(parts.size() < 2 ? nothingFoundAt(selectionFundamental().value_or(0))
                                       : QStringLiteral("Nothing found at any of the %1 selected fundamentals or "
                                                        "their partials.")
                                             .arg(parts.size()));
            return;
        }
        // Counted before the lists are merged and moved away, so joining neighbouring spans cannot
        // lower the number shown.
        const std::int64_t count = partialCount(combined);
        // Series can overlap: fundamentals of 100 and 200 Hz both have a partial at 400 Hz.
        // Merging tidies each frame's list before it becomes a selection.
        for (auto &[frame, list] : combined)
            list = FFTEditorSelection::merged(std::move(list));
        changeSelection(
            FFTEditorSelection::spans(std::move(combined)), QStringLiteral("Find Partials Above Fundamental"));
        if (fundamentals.size() == 1) {
            setNotice(countText(count) + QStringLiteral(" of ") + wholeHz(fundamentals.front())
                + QStringLiteral(" Hz, taken as the fundamental, followed frame by frame."));
        } else {
            std::sort(fundamentals.begin(), fundamentals.end());
            QStringList names;
            for (double hz : fundamentals)
                names << wholeHz(hz);
            setNotice(QStringLiteral("%1 series, each from its own selection as fundamental: ").arg(fundamentals.size())
                + names.join(QStringLiteral(", ")) + QStringLiteral(" Hz."));
        }
        return;
    }

    const auto selected = selectionFundamental();
    const auto frames = m_selection.frameBounds();
    if (!selected || !frames)
        return;
    const double f0 = m_session->fundamental(*selected, *frames, 1, maxSubharmonic, 8);
    // The selected frequency's partial number: 660 Hz over a fundamental of 220 Hz gives 3. The
    // lower bound on f0 avoids dividing by zero, and k keeps the number at 1 or more because
    // harmonic ranges start there.
    const std::int64_t n = rounded(*selected / std::max(f0, 0.001));
    const std::int64_t k = std::max<std::int64_t>(n, 1);
    FFTClosedRange harmonics{1, everyHarmonic};
    QString description = QStringLiteral("Find All Partials");
    QString series = QStringLiteral("of ") + wholeHz(f0) + QStringLiteral(" Hz");
    // The selected partial belongs to both ranges: for k = 3, "above" searches from 3 upwards and
    // "below" searches 1 to 3.
    if (range == PartialRange::AbovePartial) {
        harmonics = {k, everyHarmonic};
        description = QStringLiteral("Find Partials Above");
        series += QStringLiteral(", from partial %1").arg(k);
    } else if (range == PartialRange::BelowPartial) {
        harmonics = {1, k};
        description = QStringLiteral("Find Partials Below");
        series += QStringLiteral(", up to partial %1").arg(k);
    }
    FFTColumnMap spans
        = m_session->partialSpans(f0, *frames, widthBins(), m_floorDB, harmonics, m_seriesToleranceCents);
    if (spans.empty()) {
        setNotice(nothingFoundAt(f0));
        return;
    }
    // Must be taken before spans is moved into the selection.
    const std::int64_t count = partialCount(spans);
    changeSelection(FFTEditorSelection::spans(std::move(spans)), description);
    QString text = countText(count) + QStringLiteral(" ") + series;
    // Below 2 the selection is itself the fundamental, so the remark about its partial number is
    // dropped.
    if (n < 2)
        text += QStringLiteral(", followed frame by frame.");
    else
        text += QStringLiteral(", followed frame by frame — what you selected is its partial %1.").arg(k);
    setNotice(text);
}
