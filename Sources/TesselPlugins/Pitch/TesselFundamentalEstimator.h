#pragma once

#include <TesselCore/TCByteBlock.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class FFT;

/// Finds fundamentals in the magnitude plane of an FFT by a harmonic sum over a logarithmic grid of
/// candidates, with octave corrections, continuity, an optional preference for higher lines and a
/// fit to the measured partials; also whole pitch curves (frame by frame or along a best path).
///
/// Settings are plain members. Scratch rows are kept between calls, so one estimator belongs to one
/// thread; a frame's search allocates nothing.
class TesselFundamentalEstimator
{
public:
    static constexpr unsigned maximumCandidates = 2048;
    static constexpr unsigned maximumPartials = 64;
    static constexpr unsigned maximumViterbiCandidates = 16;

    double minHz = 30;
    double maxHz = 4200;
    unsigned harmonics = 12;
    double weightExponent = 0.7;
    double compression = 0.65;
    double stepsPerSemitone = 2;
    unsigned localMaxBins = 0;
    double supportThreshold = 5;
    unsigned minSupport = 2;
    double octaveMargin = 0.8;
    unsigned subharmonicDepth = 3;
    double minBinsPerFundamental = 3;
    unsigned frameAveraging = 0;
    unsigned whitenBins = 0;
    unsigned medianSmoothingFrames = 11;
    std::function<void(double)> progress;
    double silencePeak = 0.00001;
    double minPeakToFloorRatio = 20;
    double minPeakToBinFloorRatio = 16;
    bool fitsPartials = true;
    double partialFitMaxCents = 60;
    double polyphonicScoreRatio = 0.4;
    unsigned cancellationBins = 1;
    double polyphonicOctaveMargin = 2.0;
    unsigned polyphonicSubharmonicDepth = 0;
    bool polyphonicRequiresFundamental = false;
    bool rejectsSubFloorEnergy = true;
    double continuityBonus = 0.06;
    double melodyBias = 1.0;
    unsigned upperLineVoices = 0;
    double upperLineScoreRatio = 0.2;
    double melodyBiasMaxSemitones = 24;
    bool viterbiPath = false;
    unsigned viterbiCandidates = 6;
    double viterbiStepPenalty = 0.02;
    double viterbiOctavePenalty = 0.6;

    /// "Loudest Bin", "Orchestral", "Bass", "Melodic", "High".
    static QStringList modeNames();
    /// A new estimator with the range and partial count of the mode; unknown names are "Orchestral".
    static std::unique_ptr<TesselFundamentalEstimator> estimatorForMode(const QString &name);
    /// How much the window lowers a sine's lobe energy; 1 for Hann and unknown names.
    static double amplitudeFactorForWindow(const QString &name, double gaussWidth);
    static unsigned lobeBins() { return 2; }

    // Single frames.

    /// The 10th percentile of every bin over about 512 frames; computed once per magnitude plane.
    const std::vector<float> &binFloorInFFT(const FFT &fft);
    /// The frame's row after rejection, averaging and whitening (binCount values), or null.
    const float *preparedRowInFFT(const FFT &fft, std::uint64_t frame, double *noiseFloor = nullptr);
    /// The winning fundamental of a row in Hz, 0 for none. `previousPitches` are pitch numbers.
    double bestCandidateInRow(const float *row, unsigned bins, double binHz, double nyquist, double noiseFloor,
        const double *previousPitches, unsigned count, double octaveMargin, unsigned subharmonicDepth,
        bool requiresFundamental, bool lonePartialOK, double *score = nullptr);
    double frequencyInFFT(const FFT &fft, std::uint64_t frame, double previousHz);
    /// The linear amplitude of the fundamental's partials, each lobe counted once.
    double amplitudeOfFundamental(double hz, const FFT &fft, std::uint64_t frame) const;

    // Several voices and whole curves.

    /// Up to maxCount fundamentals, strongest first; each found voice's partials are cancelled
    /// before the next search.
    std::vector<double> fundamentalsInFFT(
        const FFT &fft, std::uint64_t frame, unsigned maxCount, const std::vector<double> *continuingFrom = nullptr);
    /// The smoothed pitch curve, one value per frame (0 where none).
    std::vector<double> frequenciesInFFT(const FFT &fft);
    /// The ranked candidates of a frame in the order found; the number written.
    unsigned topCandidatesInFFT(const FFT &fft, std::uint64_t frame, unsigned max, double *frequencies, double *scores);
    /// The curve along the best path through ranked candidates, not smoothed.
    std::vector<double> viterbiCurveInFFT(const FFT &fft);
    /// Median over windows of log2 values; zeros stay zero.
    std::vector<double> medianSmoothed(const std::vector<double> &curve) const;

    /// The partial weights for the current settings, k = 1 … harmonics (at most maximumPartials × 4).
    void computeWeights();
    /// TOScoreCandidate with the weights of the last computeWeights call.
    double scoreCandidate(const float *row, unsigned bins, bool requiresFundamental, unsigned *supportOut, double binHz,
        double nyquist, double candidateHz, double noiseFloor) const;

private:
    struct Geometry
    {
        unsigned bins = 0;
        double binHz = 0;
        double nyquist = 0;
        std::uint64_t frames = 0;
    };
    static bool geometryOf(const FFT &fft, Geometry &geometry);
    bool gridOf(double binHz, double &lo, double &steps, double &perOctave, int &count) const;
    bool subFloorRejects(const float *row, unsigned bins, double lo, double binHz) const;
    void reportProgress(std::uint64_t frame, std::uint64_t frames) const;

    std::vector<float> m_averaged;
    std::vector<float> m_whitened;
    std::vector<float> m_working;
    std::vector<float> m_binFloor;
    TCByteBlock m_binFloorPlane;
    std::uint64_t m_binFloorBins = 0;
    std::vector<double> m_weights;
    std::array<double, maximumCandidates> m_scores{};
    std::array<unsigned, maximumCandidates> m_support{};
};

/// The harmonic-sum score of one candidate; `supportOut` receives the number of present partials.
double TOScoreCandidate(const float *row, unsigned bins, const TesselFundamentalEstimator &estimator,
    bool requiresFundamental, unsigned *supportOut, double binHz, double nyquist, double candidateHz,
    double noiseFloor);
/// The frequency of the row's only cluster of strong bins, 0 when there is none or more than one.
double TOLonePartialHz(const float *row, unsigned bins, const TesselFundamentalEstimator &estimator, double binHz,
    double noiseFloor, double lowestHz, double highestHz);
/// The fundamental refined against its measured partials, moved by at most partialFitMaxCents.
double TOFitToPartials(const float *row, unsigned bins, const TesselFundamentalEstimator &estimator, double binHz,
    double nyquist, double noiseFloor, double f0);
