/*
 * Turns an FFT into a PitchContour in three stages: one pitch per frame, resampling onto an even
 * time grid, and packing into the output object. The per-frame curve comes either from the
 * loudest-bin tracker here or from a fundamental estimator chosen by "mode". Both deliver pitches
 * in which 0 means unvoiced, so the later stages don't depend on the source. The look-ahead
 * parameter steers both: as a window of future frames for the tracker, as a median width for the
 * estimator.
 */
#include "TesselPlugins/Pitch/FFT2PitchContour.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/Envelopes/TesselEnvelopeValues.h"
#include "TesselPlugins/Pitch/TOTopBinsInFrame.h"
#include "TesselPlugins/Pitch/TesselFundamentalEstimator.h"

#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/ObjectModel/PitchContour.h>
#include <TesselCore/ObjectModel/TOValueReading.h>
#include <TesselPluginAPI/Functions/TesselFunctionContext.h>

#include <algorithm>
#include <cmath>

std::vector<TesselInputDescriptor> FFT2PitchContour::inputDescriptors() const
{
    return {TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("source"), QStringLiteral("FFT"))};
}

std::vector<TesselParameter> FFT2PitchContour::parameterSchema() const
{
    return {
        TesselParameter::parameterWithKey(
            QStringLiteral("melodyBias"), QStringLiteral("Prefer Upper Line"), TesselParameterKind::Bool, false),
        TesselParameter::parameterWithKey(QStringLiteral("lookAheadFrames"), QStringLiteral("Look-Ahead (frames)"),
            TesselParameterKind::Integer, 5LL),
    };
}

QString FFT2PitchContour::outputType() const
{
    return QStringLiteral("PitchContour");
}

bool FFT2PitchContour::worksOnSelection() const
{
    return false;
}

double FFT2PitchContour::melodyBiasKnobForValue(const TCValue &value)
{
    return !value.isNull() && TOReadBool(value) ? 0.8 : 1.0;
}

// Works in two passes. The first stores the peak pitch of the frames; the second revisits them in
// order and picks, among up to five strong bins, the one nearest to a reference built from the
// last chosen pitch and the coming raw peaks. The second pass needs the first to be complete,
// since it reads ahead.
std::vector<double> FFT2PitchContour::loudestBinCurveInFFT(const FFT &fft, std::int64_t lookAhead)
{
    const std::uint64_t frames = fft.frameCount();
    const auto context = this->context();
    std::vector<double> first(frames, 0.0);
    for (std::uint64_t i = 0; i < frames; ++i) {
        double hz = 0;
        fft.peakBinAtFrame(i, &hz, nullptr);
        first[i] = hz > 0 ? TesselObject::fToMD(hz) : 0;
        if (context && i % 64 == 0)
            context->reportProgress(double(i) * 0.5 / double(frames), QString());
    }
    std::vector<double> output(frames, 0.0);
    double lastVoiced = 0;
    bool anyVoiced = false;
    // The upper limit keeps j + ahead from overflowing when the look-ahead is huge.
    const auto ahead = static_cast<std::uint64_t>(std::clamp<std::int64_t>(lookAhead, 0, 1ll << 40));
    unsigned bins[5];
    float magnitudes[5];
    for (std::uint64_t j = 0; j < frames; ++j) {
        double value = first[j];
        // Until a voiced frame has been found there is no line to follow, so the raw peak stands.
        // A look-ahead of 0 keeps the raw peaks throughout.
        if (ahead > 0 && anyVoiced) {
            double sum = lastVoiced;
            double n = 1;
            // Unvoiced frames are left out of the mean. With a last pitch of 60 and coming peaks
            // of 60 and 63, the reference is 183 / 3 = 61, so a bin at 61 beats a louder one at
            // 73.
            for (std::uint64_t k = j + 1; k <= std::min(j + ahead, frames - 1); ++k)
                if (first[k] > 0) {
                    sum += first[k];
                    ++n;
                }
            const double reference = sum / n;
            const unsigned found = TOTopBinsInFrame(fft, j, 5, bins, magnitudes);
            // Dropping the raw peak here means a frame with no usable bin comes out unvoiced.
            value = 0;
            double nearest = HUGE_VAL;
            for (unsigned b = 0; b < found; ++b) {
                const double hz = fft.frequencyForBin(bins[b]);
                // A silent frame's bins are all zero: following them would give it a pitch and pull
                // the reference away from the line.
                if (!(hz > 0) || !(magnitudes[b] > 0))
                    continue;
                const double pitch = TesselObject::fToMD(hz);
                // Loudest first, so a strictly nearer bin is needed to replace a louder one.
                if (std::fabs(pitch - reference) < nearest) {
                    nearest = std::fabs(pitch - reference);
                    value = pitch;
                }
            }
        }
        output[j] = value < 0 ? 0 : value;
        // Unvoiced frames don't touch lastVoiced, so the line is picked up again after a gap.
        if (output[j] > 0) {
            lastVoiced = output[j];
            anyVoiced = true;
        }
        if (context && j % 64 == 0)
            context->reportProgress(0.5 + double(j) * 0.5 / double(frames), QString());
    }
    return output;
}

void FFT2PitchContour::perform()
{
    const auto fft = std::dynamic_pointer_cast<FFT>(objectForPurpose(QStringLiteral("source")));
    if (!fft) {
        TesselReportError(*this, QStringLiteral("needs an FFT"));
        return;
    }
    const auto context = this->context();
    if (!context)
        return;
    const std::int64_t lookAhead
        = std::max<std::int64_t>(TesselParamInteger(*this, QStringLiteral("lookAheadFrames")), 0);
    context->reportProgress(0, QStringLiteral("Reading the pitch…"));
    // A mode that is absent or not text falls back to "Orchestral".
    const TCValue modeValue = valueForKey(QStringLiteral("mode"));
    const QString mode = modeValue.isText() ? modeValue.text() : QStringLiteral("Orchestral");
    std::vector<double> curve;
    if (mode == u"Loudest Bin") {
        curve = loudestBinCurveInFFT(*fft, lookAhead);
    } else {
        const auto estimator = TesselFundamentalEstimator::estimatorForMode(mode);
        if (TesselParamBool(*this, QStringLiteral("melodyBias")))
            estimator->upperLineVoices = 3;
        estimator->progress = [context](double fraction) { context->reportProgress(fraction, QString()); };
        // The window is made odd so that it centres on a frame: a look-ahead of 5 gives 11 frames.
        // The cap keeps the doubled value within unsigned.
        estimator->medianSmoothingFrames = static_cast<unsigned>(std::min<std::int64_t>(lookAhead, 1 << 20) * 2 + 1);
        curve = estimator->frequenciesInFFT(*fft);
        // The estimator returns frequencies, while the tracker already returns pitches; converting
        // here puts both on the same scale.
        for (double &value : curve)
            value = value > 0 ? TesselObject::fToMD(value) : 0;
    }
    const double hop = TOReadReal(fft->hopSize());
    const double sampleRate = fft->sampleRate();
    double rate = 1;
    double duration = 0;
    // Without a positive hop and sample rate there is no time axis: the curve then stays one value
    // per frame, with rate 1 and duration 0.
    if (hop > 0 && sampleRate > 0 && !curve.empty()) {
        rate = sampleRate / hop;
        const double lastTime = fft->timeForFrame(double(curve.size() - 1));
        // Points past the last frame only repeat 0; an absurd stored FFT size must not make a grid
        // larger than memory.
        const std::uint64_t M
            = TesselClampedIndex(std::ceil(rate * lastTime), 0, std::uint64_t(curve.size()) + (1ull << 20));
        std::vector<double> grid(M + 1, 0.0);
        for (std::uint64_t i = 0; i <= M; ++i) {
            // Each grid point takes the nearest frame's pitch without interpolating, so no
            // in-between pitches arise at note changes. Points that fall outside the frames keep
            // 0.
            const double frame = std::round(fft->frameForTime(double(i) / rate));
            if (frame >= 0 && frame <= double(curve.size() - 1))
                grid[i] = curve[static_cast<std::size_t>(frame)];
        }
        curve = std::move(grid);
        // The grid includes both ends, so it has M + 1 points. At 100 points per second and a last
        // frame at 2.004 s, M is 201, giving 202 points and 2.02 s.
        duration = double(curve.size()) / rate;
    } else if (hop > 0 && sampleRate > 0) {
        rate = sampleRate / hop;
    }
    const auto contour = std::dynamic_pointer_cast<PitchContour>(outputObjectOfType(QStringLiteral("PitchContour")));
    if (!contour) {
        // Progress has already been started, so this early exit must end it too.
        context->endProgress();
        return;
    }
    TCArray values;
    values.reserve(static_cast<qsizetype>(curve.size()));
    for (const double value : curve)
        values.append(TCValue(value));
    contour->setPitchContour(values);
    contour->setValueForKey(TCValue(rate), TCKey("sampleRate"));
    contour->setValueForKey(TCValue(1LL), TCKey("samplesPerWindow"));
    contour->setValueForKey(TCValue(duration), TCKey("duration"));
    contour->setValueForKey(TesselNamedAfter(QStringLiteral("%@_PiCo"), *fft), TCKey("name"));
    setOutputObject(contour);
    context->endProgress();
}
