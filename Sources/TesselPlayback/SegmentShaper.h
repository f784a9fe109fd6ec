#pragma once

#include "TesselPlayback/PanLaw.h"
#include "TesselPlayback/StreamResampler.h"

#include <TesselCore/TCDictionary.h>

#include <QtCore/QtGlobal>

#include <memory>
#include <optional>
#include <vector>

/// Planar float audio at one rate.
struct AudioBlock
{
    double sampleRate = 0;
    std::vector<std::vector<float>> planes;

    int channelCount() const { return static_cast<int>(planes.size()); }
    qint64 frameCount() const { return planes.empty() ? 0 : static_cast<qint64>(planes.front().size()); }
};

/// Turns a segment read from an audio file into what is played: edge fades, volume or a volume
/// envelope, then either a plain conversion to the output or panning over the output setup's
/// channels (pan or pan envelope, spread, pan law, ring or line), resampled to the output rate.
///
/// The shaper streams: `feed` takes the segment's source frames in order, in windows of any size,
/// and hands back what is ready; `finish` flushes. The result is the same, sample for sample,
/// however the segment is cut into windows: fades know the segment's length from the start, the
/// envelopes and pans are evaluated on fixed 64-frame grids and the resampler is fed fixed chunks.
class SegmentShaper
{
public:
    struct Output
    {
        /// The output's channels.
        AudioBlock play;
        /// The setup's channels beyond the output's, for metering only; empty when there are none.
        AudioBlock extra;
    };

    /// Null when the values cannot be shaped (an empty "panEnvelope", no converter). `reason`
    /// receives the wording of the refusal.
    static std::unique_ptr<SegmentShaper> make(const TCDictionary &values, double eventDuration, double elapsedAtStart,
        std::optional<double> fadeMilliseconds, double sourceRate, int sourceChannels, qint64 segmentFrames,
        double outputRate, int outputChannels);

    /// Source frames in order; appends what is ready to `out`. False when the converter fails.
    bool feed(const std::vector<std::vector<float>> &source, Output &out);
    /// The rest, including what the converter still holds.
    bool finish(Output &out);

    /// One whole call: the segment at once.
    static std::optional<Output> shape(const AudioBlock &segment, const TCDictionary &values, double eventDuration,
        double elapsedAtStart, std::optional<double> fadeMilliseconds, double outputRate, int outputChannels);

    // Pieces, exposed for tests and the bounce.
    static std::vector<float> pointGains(double position, qint64 setupChannels, bool ring, int width, PanLaw law);
    static void fillPointGains(
        std::vector<float> &gains, double position, qint64 setupChannels, bool ring, int width, PanLaw law);
    static double envelopeValue(const std::vector<double> &envelope, double time, double duration);
    /// Whether the values pan (a numeric "pan" or a "panEnvelope" of numbers).
    static bool pans(const TCDictionary &values);
    /// Whether the shaping after the conversion is one fixed mix of the converted source channels
    /// (no pan or spread envelope). Since the conversion is linear, such segments of one rate and
    /// length may be mixed before it and converted once.
    bool mixesFixed() const { return !m_blockwise; }
    /// That mix: the gain of each source channel (inner) on each output channel (outer), the
    /// setup's channels beyond the output left out.
    std::vector<std::vector<float>> fixedGains();
    /// What is done to the source before the conversion (edge fades, volume), in place, for the
    /// source frames from `firstFrame` on.
    void shapeSource(std::vector<std::vector<float>> &planes, qint64 firstFrame) const;
    int widthChannels() const { return m_width; }
    int outputChannels() const { return m_outputChannels; }
    int setupChannels() const { return static_cast<int>(m_setupChannels); }

    ~SegmentShaper();

private:
    SegmentShaper() = default;
    bool preprocesses(qint64 firstFrame, qint64 frames) const;
    void preprocess(std::vector<std::vector<float>> &chunk, qint64 firstFrame) const;
    bool processChunk(const float *const *source, qint64 frames, bool flush, Output &out);
    bool resample(const float *const *source, int frames);
    void produce(qint64 frames, Output &out);
    void gainsForBlock(qint64 z);

    static constexpr int chunkFrames = 4096;
    static constexpr int envelopeBlock = 64;

    // Event values.
    double m_duration = 0;
    double m_elapsed = 0;
    double m_sourceRate = 0;
    double m_outputRate = 0;
    int m_sourceChannels = 0;
    int m_outputChannels = 0;
    qint64 m_segmentFrames = 0;
    qint64 m_fadeFrames = 0;
    std::vector<double> m_volumeEnvelope;
    float m_volumeGain = 1;
    bool m_pans = false;
    PanLaw m_law = PanLaw::equalPower;
    std::vector<double> m_positions;
    std::optional<std::vector<double>> m_spreads;
    qint64 m_setupChannels = 2;
    bool m_setupRing = true;
    int m_width = 0;
    bool m_blockwise = false;
    double m_defaultSpread = 1;

    // Streaming state.
    std::unique_ptr<StreamResampler> m_resampler;
    // Source frames short of a whole chunk, kept for the next feed.
    std::vector<std::vector<float>> m_pendingSource;
    std::vector<std::vector<float>> m_chunk;
    std::vector<const float *> m_chunkPointers;
    qint64 m_sourceDone = 0;
    // Converted frames not yet produced: the first `m_resampledFrames` of each buffer.
    std::vector<std::vector<float>> m_resampled;
    std::vector<float *> m_resampledPointers;
    qint64 m_resampledFrames = 0;
    qint64 m_outputDone = 0;
    std::vector<std::vector<float>> m_gains;
};
