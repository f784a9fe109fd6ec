/*
 * Turns a segment of planar source audio into planes at the output rate: fades and volume are
 * applied at the source rate, the result is resampled, and then it is copied or panned into the
 * output channels. `make` checks the event's values, `feed` takes the source in pieces, and
 * `finish` sends the held remainder and the resampler's tail; `shape` does this for a whole block.
 * Three counters tie the stages together: source frames taken, resampled frames waiting and output
 * frames produced, so envelopes follow the position in the event and not how the source was cut.
 */
#include "TesselPlayback/SegmentShaper.h"

#include "TesselPlayback/OutputSetup.h"

#include <TesselCore/TCValue.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

std::optional<double> numberValue(const TCDictionary &values, QAnyStringView key)
{
    const TCValue *value = values.find(key);
    if (value == nullptr || !value->isNumber())
        return std::nullopt;
    return value->realValue();
}

/// An array of numbers (an empty one counts), else nothing.
std::optional<std::vector<double>> numberArray(const TCDictionary &values, QAnyStringView key)
{
    const TCValue *value = values.find(key);
    if (value == nullptr || !value->isArray())
        return std::nullopt;
    std::vector<double> numbers;
    for (const TCValue &entry : value->array()) {
        if (!entry.isNumber())
            return std::nullopt;
        numbers.push_back(entry.realValue());
    }
    return numbers;
}

float decibelGain(double dB)
{
    // The floor is the gain of −96 dB, not silence; above 24 dB the gain stays at about 15.85. For
    // example, 6 dB gives about 2.
    if (dB <= -96)
        return static_cast<float>(std::pow(10.0, -4.8));
    return static_cast<float>(std::pow(10.0, std::min(dB, 24.0) / 20));
}

} // namespace

SegmentShaper::~SegmentShaper() = default;

// Looks at the same two keys as `make`. An empty "panEnvelope" counts as panning here, while
// `make` returns null for it.
bool SegmentShaper::pans(const TCDictionary &values)
{
    return numberValue(values, u"pan").has_value() || numberArray(values, u"panEnvelope").has_value();
}

// Linear interpolation over points spaced evenly across the duration `d`, held at the first and
// last point outside it. With points {0, −10, −20}, t = 1 and d = 4, x is 0.5 and the result −5.
// `a` must not be empty and `d` must be above 0; the callers here check both.
double SegmentShaper::envelopeValue(const std::vector<double> &a, double t, double d)
{
    const std::size_t m = a.size();
    const double x = std::clamp(t / d, 0.0, 1.0) * static_cast<double>(m - 1);
    const std::size_t i = std::min(m - 1, static_cast<std::size_t>(x));
    const std::size_t j = std::min(m - 1, i + 1);
    return a[i] + (x - static_cast<double>(i)) * (a[j] - a[i]);
}

std::vector<float> SegmentShaper::pointGains(double p, qint64 n, bool ring, int width, PanLaw law)
{
    std::vector<float> gains;
    fillPointGains(gains, p, n, ring, width, law);
    return gains;
}

// Spreads one point over the two neighbouring channels around position `p`, which counts from 1.
// `n` is the number of channels in the setup and `width` the number of gains written; the rest
// stay 0. Position 1.5 of 2 gives 0.5 and 0.5 under the linear law, about 0.707 each under equal
// power.
void SegmentShaper::fillPointGains(std::vector<float> &gains, double p, qint64 n, bool ring, int width, PanLaw law)
{
    gains.assign(static_cast<std::size_t>(std::max(0, width)), 0.0f);
    if (width <= 0)
        return;
    if (n < 2) {
        gains[0] = 1;
        return;
    }
    qint64 lower = 1;
    qint64 upper = 2;
    double f = 0;
    const double count = static_cast<double>(n);
    if (ring && n > 2) {
        // Wraps the position into 1 up to, but not including, n + 1. On a ring of 4, both 4.5 and
        // 0.5 become 4.5: halfway between channel 4 and channel 1.
        double l = std::fmod(p - 1, count);
        if (l < 0)
            l += count;
        l += 1;
        // Catches NaN, for which the comparison is false, and a tiny negative remainder that
        // rounds up to n + 1.
        if (!(l < count + 1))
            l = 1;
        lower = std::clamp<qint64>(static_cast<qint64>(l), 1, n);
        f = l - static_cast<double>(lower);
        upper = lower == n ? 1 : lower + 1;
    } else {
        const double q = (!std::isfinite(p) || p <= 1) ? 1 : std::min(count, p);
        // Capped at n − 1 so that `upper` stays within the setup: at p = n, f is 1 and the last
        // channel gets the upper gain.
        lower = std::min<qint64>(n - 1, static_cast<qint64>(std::floor(q)));
        f = q - static_cast<double>(lower);
        upper = lower + 1;
    }
    f = std::clamp(f, 0.0, 1.0);
    const double half = std::numbers::pi / 2;
    const float lowerGain = law == PanLaw::linear ? static_cast<float>(1 - f) : static_cast<float>(std::cos(f * half));
    const float upperGain = law == PanLaw::linear ? static_cast<float>(f) : static_cast<float>(std::sin(f * half));
    if (lower - 1 < width)
        gains[static_cast<std::size_t>(lower - 1)] += lowerGain;
    if (upper - 1 < width)
        gains[static_cast<std::size_t>(upper - 1)] += upperGain;
}

std::unique_ptr<SegmentShaper> SegmentShaper::make(const TCDictionary &values, double eventDuration,
    double elapsedAtStart, std::optional<double> fadeMilliseconds, double sourceRate, int sourceChannels,
    qint64 segmentFrames, double outputRate, int outputChannels)
{
    if (sourceChannels < 1 || outputChannels < 1 || !(sourceRate > 0) || !(outputRate > 0))
        return nullptr;
    std::unique_ptr<SegmentShaper> s(new SegmentShaper);
    s->m_duration = eventDuration;
    s->m_elapsed = elapsedAtStart;
    s->m_sourceRate = sourceRate;
    s->m_outputRate = outputRate;
    s->m_sourceChannels = sourceChannels;
    s->m_outputChannels = outputChannels;
    s->m_segmentFrames = std::max<qint64>(0, segmentFrames);

    if (fadeMilliseconds && *fadeMilliseconds > 0 && s->m_segmentFrames > 0) {
        // 10 ms at 48000 Hz are 480 frames; a segment of 600 frames caps that at 300, so the two
        // fades cannot overlap. The comparison is made in floating point before the cast, as a
        // huge fade time would not fit an integer.
        const double frames = std::trunc(*fadeMilliseconds / 1000 * sourceRate);
        const qint64 fade = std::min<qint64>(s->m_segmentFrames / 2,
            frames < static_cast<double>(s->m_segmentFrames) ? static_cast<qint64>(frames) : s->m_segmentFrames);
        s->m_fadeFrames = fade >= 1 ? fade : 0;
    }
    const std::optional<std::vector<double>> volumeEnvelope = numberArray(values, u"volumeEnvelope");
    // An envelope of two or more points takes precedence over "volume" even when the duration is
    // not positive; then neither applies. A shorter envelope is ignored in favour of "volume".
    if (volumeEnvelope && volumeEnvelope->size() >= 2) {
        if (eventDuration > 0)
            s->m_volumeEnvelope = *volumeEnvelope;
    } else if (const std::optional<double> volume = numberValue(values, u"volume");
               volume && *volume != 0 && !std::isnan(*volume)) {
        s->m_volumeGain = decibelGain(*volume);
    }

    const TCValue *law = values.find(u"panLaw");
    s->m_law = (law != nullptr && law->isText()) ? panLawFromRawValue(law->textView()) : PanLaw::equalPower;
    if (const std::optional<std::vector<double>> envelope = numberArray(values, u"panEnvelope")) {
        s->m_positions = *envelope;
        s->m_pans = true;
    } else if (const std::optional<double> pan = numberValue(values, u"pan")) {
        s->m_positions = {*pan};
        s->m_pans = true;
    }
    if (s->m_pans && s->m_positions.empty())
        return nullptr;

    // A damaged count must not make every panned event mix thousands of channels.
    const std::optional<double> setupChannels = numberValue(values, u"setupChannels");
    // Fractions are cut off and 0 becomes 1. Plus infinity gives the maximum, NaN and minus
    // infinity give 1, and a missing count gives 2.
    s->m_setupChannels = setupChannels && std::isfinite(*setupChannels)
        ? std::clamp<qint64>(static_cast<qint64>(*setupChannels), 1, OutputSetup::maximumChannels)
        : (setupChannels ? (*setupChannels > 0 ? OutputSetup::maximumChannels : 1) : 2);
    if (const TCValue *ring = values.find(u"setupRing"))
        s->m_setupRing = ring->isNumber() ? ring->realValue() != 0 : (ring->isBoolean() ? ring->boolValue() : true);
    if (const std::optional<std::vector<double>> envelope = numberArray(values, u"spreadEnvelope"))
        s->m_spreads = *envelope;
    else if (const std::optional<double> spread = numberValue(values, u"spread"))
        s->m_spreads = std::vector<double>{*spread};

    const qint64 n = s->m_setupChannels;
    const double k = sourceChannels;
    const bool ringMode = s->m_setupRing && n > 2;
    // The default narrows sources that have more channels than the setup. Eight channels on a ring
    // of 4 get 0.5; six on a line of 2 get 1/5, which, when centred, places them exactly from
    // channel 1 to channel 2. One source channel would divide by zero, hence its own case.
    if (ringMode)
        s->m_defaultSpread = std::min(1.0, static_cast<double>(n) / k);
    else
        s->m_defaultSpread = k - 1 == 0 ? 1 : std::min(1.0, (static_cast<double>(n) - 1) / (k - 1));
    // The width covers the whole setup or source, so channels beyond the outputs are still
    // rendered and go to `Output::extra`.
    s->m_width
        = s->m_pans ? std::max<int>(outputChannels, static_cast<int>(n)) : std::max(outputChannels, sourceChannels);
    // With at most one point for position and for spread the gains are constant, and `produce`
    // computes them once.
    s->m_blockwise = s->m_pans && (s->m_positions.size() >= 2 || (s->m_spreads && s->m_spreads->size() >= 2));

    s->m_resampler = std::make_unique<StreamResampler>(sourceChannels, sourceRate, outputRate);
    if (!s->m_resampler->isValid())
        return nullptr;
    s->m_pendingSource.resize(static_cast<std::size_t>(sourceChannels));
    s->m_chunk.resize(static_cast<std::size_t>(sourceChannels));
    s->m_chunkPointers.resize(static_cast<std::size_t>(sourceChannels));
    s->m_resampled.resize(static_cast<std::size_t>(sourceChannels));
    s->m_resampledPointers.resize(static_cast<std::size_t>(sourceChannels));
    s->m_gains.assign(
        static_cast<std::size_t>(sourceChannels), std::vector<float>(static_cast<std::size_t>(s->m_width)));
    return s;
}

// Applies fades and volume in place to a chunk whose first frame is segment frame `first`. With
// 1000 frames and a fade of 100, frame 0 is silent, frame 50 has gain 0.5, frame 950 has 0.49 and
// frame 999 is silent again.
void SegmentShaper::preprocess(std::vector<std::vector<float>> &chunk, qint64 first) const
{
    const qint64 length = chunk.empty() ? 0 : static_cast<qint64>(chunk.front().size());
    const qint64 L = m_segmentFrames;
    if (m_fadeFrames > 0) {
        const float fadeFrames = static_cast<float>(m_fadeFrames);
        const qint64 inEnd = std::clamp<qint64>(m_fadeFrames - first, 0, length);
        const qint64 outBegin = std::clamp<qint64>(std::max(L - m_fadeFrames, m_fadeFrames) - first, inEnd, length);
        const qint64 outEnd = std::clamp<qint64>(L - first, outBegin, length);
        for (std::vector<float> &plane : chunk) {
            for (qint64 i = 0; i < inEnd; ++i)
                plane[static_cast<std::size_t>(i)] *= static_cast<float>(first + i) / fadeFrames;
            for (qint64 i = outBegin; i < outEnd; ++i)
                plane[static_cast<std::size_t>(i)] *= static_cast<float>(L - 1 - (first + i)) / fadeFrames;
        }
    }
    if (!m_volumeEnvelope.empty()) {
        for (qint64 i = 0; i < length;) {
            const qint64 g = first + i;
            // Blocks are counted from the start of the segment. A chunk that begins inside a block
            // takes the value at that block's start, so the gain does not depend on where chunks
            // are cut.
            const qint64 w = g - g % envelopeBlock;
            const qint64 end = std::min(length, w + envelopeBlock - first);
            const double dB = std::clamp(
                envelopeValue(m_volumeEnvelope, static_cast<double>(w) / m_sourceRate + m_elapsed, m_duration), -96.0,
                24.0);
            const float gain = static_cast<float>(std::pow(10.0, dB / 20));
            for (std::vector<float> &plane : chunk)
                for (qint64 j = i; j < end; ++j)
                    plane[static_cast<std::size_t>(j)] *= gain;
            i = end;
        }
    } else if (m_volumeGain != 1.0f) {
        for (std::vector<float> &plane : chunk)
            for (float &x : plane)
                x *= m_volumeGain;
    }
}

bool SegmentShaper::preprocesses(qint64 first, qint64 frames) const
{
    const qint64 L = m_segmentFrames;
    const bool fades = m_fadeFrames > 0 && (first < m_fadeFrames || (first + frames > L - m_fadeFrames && first < L));
    return fades || !m_volumeEnvelope.empty() || m_volumeGain != 1.0f;
}

// Does the source-rate half on its own, in place, without moving the stream counters; `first` is
// the position of the planes in the segment.
void SegmentShaper::shapeSource(std::vector<std::vector<float>> &planes, qint64 first) const
{
    const qint64 length = planes.empty() ? 0 : static_cast<qint64>(planes.front().size());
    if (length > 0 && preprocesses(first, length))
        preprocess(planes, first);
}

// The gains as a matrix indexed by output, then source, the reverse of `m_gains`. For a moving pan
// it holds just the first block's values, and a panned call overwrites `m_gains`. Channels beyond
// the outputs are not included.
std::vector<std::vector<float>> SegmentShaper::fixedGains()
{
    const int k = m_sourceChannels;
    std::vector<std::vector<float>> gains(
        static_cast<std::size_t>(m_outputChannels), std::vector<float>(static_cast<std::size_t>(k), 0.0f));
    if (!m_pans) {
        for (int q = 0; q < m_outputChannels; ++q) {
            const int j = q < k ? q : (k == 1 && q == 1 ? 0 : -1);
            if (j >= 0)
                gains[static_cast<std::size_t>(q)][static_cast<std::size_t>(j)] = 1;
        }
        return gains;
    }
    gainsForBlock(0);
    for (int q = 0; q < m_outputChannels; ++q)
        for (int j = 0; j < k; ++j)
            gains[static_cast<std::size_t>(q)][static_cast<std::size_t>(j)]
                = m_gains[static_cast<std::size_t>(j)][static_cast<std::size_t>(q)];
    return gains;
}

// `source` needs a plane for each source channel, of equal length. Were a chunk 100 frames with 30
// waiting, a feed of 250 would use 70 to complete the first chunk, pass 100 on directly and hold
// 80. False means the resampler failed.
bool SegmentShaper::feed(const std::vector<std::vector<float>> &source, Output &out)
{
    // Whole chunks are taken where they lie; only what falls short of one waits for the next feed.
    const qint64 total = source.empty() ? 0 : static_cast<qint64>(source[0].size());
    qint64 at = 0;
    const qint64 waiting = static_cast<qint64>(m_pendingSource[0].size());
    if (waiting > 0) {
        at = std::min<qint64>(chunkFrames - waiting, total);
        for (int c = 0; c < m_sourceChannels; ++c) {
            const std::vector<float> &plane = source[static_cast<std::size_t>(c)];
            m_pendingSource[static_cast<std::size_t>(c)].insert(
                m_pendingSource[static_cast<std::size_t>(c)].end(), plane.begin(), plane.begin() + at);
        }
        if (waiting + at < chunkFrames)
            return true;
        std::vector<const float *> held(static_cast<std::size_t>(m_sourceChannels));
        for (int c = 0; c < m_sourceChannels; ++c)
            held[static_cast<std::size_t>(c)] = m_pendingSource[static_cast<std::size_t>(c)].data();
        const bool converted = processChunk(held.data(), chunkFrames, false, out);
        for (std::vector<float> &pending : m_pendingSource)
            pending.clear();
        if (!converted)
            return false;
    }
    std::vector<const float *> from(static_cast<std::size_t>(m_sourceChannels));
    for (; total - at >= chunkFrames; at += chunkFrames) {
        for (int c = 0; c < m_sourceChannels; ++c)
            from[static_cast<std::size_t>(c)] = source[static_cast<std::size_t>(c)].data() + at;
        if (!processChunk(from.data(), chunkFrames, false, out))
            return false;
    }
    for (int c = 0; c < m_sourceChannels && at < total; ++c) {
        const std::vector<float> &plane = source[static_cast<std::size_t>(c)];
        m_pendingSource[static_cast<std::size_t>(c)].assign(plane.begin() + at, plane.end());
    }
    return true;
}

// To be called once, after the last `feed`. The remainder may be empty; the call still matters, as
// it drains the resampler and releases frames held back for a partial envelope block.
bool SegmentShaper::finish(Output &out)
{
    std::vector<const float *> held(static_cast<std::size_t>(m_sourceChannels));
    for (int c = 0; c < m_sourceChannels; ++c)
        held[static_cast<std::size_t>(c)] = m_pendingSource[static_cast<std::size_t>(c)].data();
    const bool converted = processChunk(held.data(), static_cast<qint64>(m_pendingSource[0].size()), true, out);
    for (std::vector<float> &pending : m_pendingSource)
        pending.clear();
    return converted;
}

// Appends converted frames behind those waiting. `m_resampledFrames` is the number of valid
// frames; the planes can be longer, since they grow by at least doubling and are not shrunk.
bool SegmentShaper::resample(const float *const *source, int frames)
{
    const int room = m_resampler->outputBound(frames);
    if (room < 0)
        return false;
    if (room == 0)
        return true;
    const std::size_t needed = static_cast<std::size_t>(m_resampledFrames) + static_cast<std::size_t>(room);
    for (int c = 0; c < m_sourceChannels; ++c) {
        std::vector<float> &plane = m_resampled[static_cast<std::size_t>(c)];
        if (plane.size() < needed)
            plane.resize(std::max(needed, plane.size() * 2));
        m_resampledPointers[static_cast<std::size_t>(c)] = plane.data() + m_resampledFrames;
    }
    const int made = m_resampler->convertInto(source, frames, m_resampledPointers.data(), room);
    if (made < 0)
        return false;
    m_resampledFrames += made;
    return true;
}

bool SegmentShaper::processChunk(const float *const *source, qint64 take, bool flush, Output &out)
{
    const float *const *input = source;
    if (take > 0 && preprocesses(m_sourceDone, take)) {
        for (int c = 0; c < m_sourceChannels; ++c)
            m_chunk[static_cast<std::size_t>(c)].assign(source[c], source[c] + take);
        preprocess(m_chunk, m_sourceDone);
        for (int c = 0; c < m_sourceChannels; ++c)
            m_chunkPointers[static_cast<std::size_t>(c)] = m_chunk[static_cast<std::size_t>(c)].data();
        input = m_chunkPointers.data();
    }
    m_sourceDone += take;
    if (take > 0 && !resample(input, static_cast<int>(take)))
        return false;
    if (flush && !m_resampler->isPassThrough()) {
        // A call without input asks the resampler for its tail; it is repeated until a call adds
        // nothing.
        for (;;) {
            const qint64 was = m_resampledFrames;
            if (!resample(nullptr, 0))
                return false;
            if (m_resampledFrames == was)
                break;
        }
    }
    const qint64 ready = m_resampledFrames;
    // With moving gains, whole envelope blocks go out and the rest waits, so `m_outputDone` stays
    // on a block boundary until the flush. Were a block 64 frames, 150 ready frames would give 128
    // now and leave 22.
    produce(flush || !m_blockwise ? ready : ready - ready % envelopeBlock, out);
    return true;
}

// Computes `m_gains` for the block starting at output frame `z`, taking the envelopes at that one
// time. Source channels are placed around the centre, one spread apart: two channels with spread 1
// and centre 1.5 sit at 1 and 2.
void SegmentShaper::gainsForBlock(qint64 z)
{
    const double t = static_cast<double>(z) / m_outputRate + m_elapsed;
    const qint64 n = m_setupChannels;
    const bool ringMode = m_setupRing && n > 2;
    double u = (m_positions.size() >= 2 && m_duration > 0) ? envelopeValue(m_positions, t, m_duration) : m_positions[0];
    double v = m_defaultSpread;
    // A spread envelope with no points means spread 0, unlike a missing one, which uses the
    // default.
    if (m_spreads) {
        if (m_spreads->empty())
            v = 0;
        else if (m_spreads->size() == 1 || m_duration <= 0)
            v = (*m_spreads)[0];
        else
            v = envelopeValue(*m_spreads, t, m_duration);
    }
    if (ringMode) {
        if (!std::isfinite(u))
            u = 1;
        if (!std::isfinite(v))
            v = m_defaultSpread;
    }
    const int k = m_sourceChannels;
    const double half = (static_cast<double>(k) - 1) / 2;
    const double h = half * std::abs(v);
    const OutputSetup setup(n, m_setupRing);
    const OutputSetup::LineImage image = setup.lineImage(k, u, v);
    for (int j = 0; j < std::max(1, k); ++j) {
        std::vector<float> &g = m_gains[static_cast<std::size_t>(j)];
        if (k <= 1) {
            fillPointGains(g, u, n, m_setupRing, m_width, m_law);
            continue;
        }
        const double centre = ringMode ? u : image.centre;
        fillPointGains(g, (static_cast<double>(j) - half) * v + centre, n, m_setupRing, m_width, m_law);
        if (h > 0 && (n == 2 || (n > 2 && !m_setupRing))) {
            const double b = image.balance;
            // `a` runs from −1 to 1 across the source channels. A positive balance lowers those
            // below the centre, a negative one those above. With b = 0.5 the outermost has amount
            // 0.5 and x 0.25: factor 1/3 under the linear law, about 0.414 under equal power.
            // Amount 0 would give factor 1, so the change is gradual.
            const double a = (static_cast<double>(j) - half) * v / h;
            const double amount = b > 0 ? b * std::max(-a, 0.0) : -b * std::max(a, 0.0);
            if (amount > 0) {
                const double x = std::clamp((1 - std::min(amount, 1.0)) * 0.5, 0.0, 1.0);
                float factor = 0;
                if (m_law == PanLaw::linear) {
                    factor = static_cast<float>(x / (1 - x));
                } else {
                    const float angle = static_cast<float>(x * std::numbers::pi / 2);
                    const float cosine = std::cos(angle);
                    factor = cosine > 0 ? std::sin(angle) / cosine : 0.0f;
                }
                for (float &gain : g)
                    gain *= factor;
            }
        }
    }
}

// Appends `frames` resampled frames to `out` and drops them from the waiting planes. Planes 0 to
// m_outputChannels − 1 are `play`; the higher ones are `extra`.
void SegmentShaper::produce(qint64 frames, Output &out)
{
    if (frames <= 0)
        return;
    const int co = m_outputChannels;
    const int extraChannels = m_width - co;
    out.play.sampleRate = m_outputRate;
    out.extra.sampleRate = m_outputRate;
    out.play.planes.resize(static_cast<std::size_t>(co));
    out.extra.planes.resize(static_cast<std::size_t>(std::max(0, extraChannels)));
    const std::size_t base = out.play.planes[0].size();
    const auto plane = [&](int q) -> std::vector<float> & {
        return q < co ? out.play.planes[static_cast<std::size_t>(q)]
                      : out.extra.planes[static_cast<std::size_t>(q - co)];
    };
    const int k = m_sourceChannels;
    if (!m_pans) {
        // Fewer source channels than outputs: mono to the first two at full level, otherwise in order.
        for (int q = 0; q < m_width; ++q) {
            const int j = q < k ? q : (k == 1 && q == 1 && co >= 2 ? 0 : -1);
            std::vector<float> &to = plane(q);
            if (j < 0) {
                to.resize(base + static_cast<std::size_t>(frames), 0.0f);
            } else {
                const float *from = m_resampled[static_cast<std::size_t>(j)].data();
                to.insert(to.end(), from, from + frames);
            }
        }
    } else {
        for (int q = 0; q < m_width; ++q)
            plane(q).resize(base + static_cast<std::size_t>(frames), 0.0f);
        const auto target = [&](int q) -> float * { return plane(q).data() + base; };
        const qint64 block = m_blockwise ? envelopeBlock : frames;
        for (qint64 z = 0; z < frames; z += block) {
            const qint64 count = std::min(block, frames - z);
            // Constant gains are computed at output frame 0 and then reused in later calls.
            if (m_blockwise || m_outputDone + z == 0)
                gainsForBlock(m_outputDone + z);
            for (int j = 0; j < k; ++j) {
                const float *s = m_resampled[static_cast<std::size_t>(j)].data() + z;
                const std::vector<float> &g = m_gains[static_cast<std::size_t>(j)];
                for (int q = 0; q < m_width; ++q) {
                    const float gain = g[static_cast<std::size_t>(q)];
                    if (gain == 0.0f)
                        continue;
                    float *m = target(q) + z;
                    for (qint64 i = 0; i < count; ++i)
                        m[i] += gain * s[i];
                }
            }
        }
    }
    const qint64 left = m_resampledFrames - frames;
    // Moves the waiting frames to the front, where the next `produce` reads and `resample` appends
    // behind them. The copy runs forward to a lower address, so overlap does no harm.
    if (left > 0)
        for (std::vector<float> &resampled : m_resampled)
            std::copy_n(resampled.begin() + static_cast<std::ptrdiff_t>(frames), left, resampled.begin());
    m_resampledFrames = left;
    m_outputDone += frames;
}

std::optional<SegmentShaper::Output> SegmentShaper::shape(const AudioBlock &segment, const TCDictionary &values,
    double eventDuration, double elapsedAtStart, std::optional<double> fadeMilliseconds, double outputRate,
    int outputChannels)
{
    std::unique_ptr<SegmentShaper> shaper = make(values, eventDuration, elapsedAtStart, fadeMilliseconds,
        segment.sampleRate, segment.channelCount(), segment.frameCount(), outputRate, outputChannels);
    if (!shaper)
        return std::nullopt;
    Output out;
    if (!shaper->feed(segment.planes, out) || !shaper->finish(out))
        return std::nullopt;
    // An empty segment may produce nothing, so rate and plane count are set here as well; existing
    // planes keep their samples.
    out.play.sampleRate = outputRate;
    out.play.planes.resize(static_cast<std::size_t>(outputChannels));
    return out;
}
