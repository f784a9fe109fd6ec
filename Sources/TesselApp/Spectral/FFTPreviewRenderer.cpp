/*
 * Turns a range of samples back into audio from the session's magnitudes and phases. Each call
 * fetches the frames around the range, silences the bins outside the solo selection, runs the
 * inverse transform and cuts out the samples asked for. Calls keep no state between them, so
 * neighbouring ranges can be rendered separately. Failures yield zeros, not an error.
 */
#include "TesselApp/Spectral/FFTPreviewRenderer.h"

#include "TesselAudioIO/TesselISTFT.h"

#include <algorithm>
#include <cstring>

std::int64_t FFTPreviewRenderer::totalSamples() const
{
    const auto &shape = session->shape();
    // Without a source length, the frames decide: 100 frames at a hop of 256 give 25600 samples.
    if (shape.sourceSamples > 0)
        return shape.sourceSamples;
    return shape.frameCount * std::max<std::int64_t>(shape.hopSize, 1);
}

namespace {

/// The bin ranges a solo selection keeps in one frame.
FFTSpanList keptBins(const FFTEditorSelection &solo, std::int64_t frame)
{
    // An empty list means the whole frame is silenced, as happens for frames the selection does
    // not touch.
    if (const auto *r = solo.rectangleValue())
        return r->frames.contains(frame) ? FFTSpanList{r->bins} : FFTSpanList{};
    if (const auto *spans = solo.spansValue()) {
        const auto it = spans->find(frame);
        return it == spans->end() ? FFTSpanList{} : it->second;
    }
    if (const auto *mask = solo.softValue()) {
        const auto it = mask->columns.find(frame);
        return it == mask->columns.end() ? FFTSpanList{} : it->second.spans();
    }
    return {};
}

} // namespace

std::vector<float> FFTPreviewRenderer::render(std::int64_t a, std::int64_t b, std::int64_t channel) const
{
    // The range is half-open, and the result has b - a values on every path, or none when b is not
    // above a.
    std::vector<float> result(static_cast<std::size_t>(std::max<std::int64_t>(b - a, 0)), 0.0f);
    if (result.empty())
        return result;
    const auto &shape = session->shape();
    const std::int64_t hop = shape.hopSize;
    if (hop < 1 || shape.binCount < 1)
        return result;
    // Window length in hops, rounded up: 1024 over 256 gives 4. This margin on both sides brings
    // in the neighbouring frames whose windows reach into the range.
    const std::int64_t overlap = std::max<std::int64_t>((shape.fftSize + hop - 1) / hop, 1);
    // Plain division rounds towards zero, which would put sample -1 in frame 0; this gives frame
    // -1.
    const auto floorDiv = [](std::int64_t x, std::int64_t d) { return x >= 0 ? x / d : -((-x + d - 1) / d); };
    const std::int64_t first = floorDiv(a, hop) - overlap;
    const std::int64_t last = floorDiv(b + hop - 1, hop) + overlap;
    const auto slice
        = session->channelCount() < 2 ? session->slice(first, last) : session->channelSlice(channel, first, last);
    if (!slice || slice->frameTo <= slice->frameFrom)
        return result;
    const std::int64_t frames = slice->frameTo - slice->frameFrom;
    const std::int64_t bins = shape.binCount;
    QByteArray magnitudes = slice->magnitudes.toByteArray();
    if (solo) {
        // The plane is edited in place, so it needs its own copy to leave the slice's data
        // unchanged.
        magnitudes.detach();
        auto *plane = reinterpret_cast<float *>(magnitudes.data());
        for (std::int64_t f = 0; f < frames; ++f) {
            const FFTSpanList kept = keptBins(*solo, slice->frameFrom + f);
            float *row = plane + f * bins;
            // The first bin not yet dealt with. With 10 bins and ranges 2–3 and 6–7, the loops
            // zero 0–1, 4–5 and 8–9. Ranges must come in ascending order, or an earlier pass has
            // already zeroed their bins.
            std::int64_t next = 0;
            for (const FFTClosedRange &range : kept) {
                const std::int64_t lo = std::clamp<std::int64_t>(range.lo, 0, bins);
                for (std::int64_t bin = next; bin < lo; ++bin)
                    row[bin] = 0;
                // Ranges include their upper bin, hence the + 1; max keeps overlapping ranges from
                // moving next backwards.
                next = std::max(next, std::clamp<std::int64_t>(range.hi + 1, 0, bins));
            }
            for (std::int64_t bin = next; bin < bins; ++bin)
                row[bin] = 0;
        }
    }
    const QByteArray phases = slice->phases.toByteArray();
    const TCByteBlock samples = TesselISTFT::samplesFromMagnitudes(magnitudes, phases,
        static_cast<std::uint64_t>(frames), static_cast<std::uint32_t>(bins), static_cast<std::uint32_t>(shape.fftSize),
        static_cast<std::uint32_t>(hop), static_cast<TesselWindowKind>(shape.window), shape.windowWidth);
    if (samples.isNull())
        return result;
    const auto *source = reinterpret_cast<const float *>(samples.data());
    const std::int64_t count = static_cast<std::int64_t>(samples.size() / sizeof(float));
    // Taken from the slice's own first frame, which need not be the one requested. At a hop of
    // 256, a slice from frame 12 starts at sample 3072, so a = 4096 reads from index 1024.
    const std::int64_t origin = slice->frameFrom * hop;
    for (std::int64_t i = 0; i < b - a; ++i) {
        const std::int64_t index = a + i - origin;
        if (index >= 0 && index < count)
            result[static_cast<std::size_t>(i)] = source[index];
    }
    return result;
}
