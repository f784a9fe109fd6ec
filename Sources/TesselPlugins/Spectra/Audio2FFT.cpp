/*
 * Turns an audio file into an FFT object holding magnitude and phase planes. perform reads the
 * settings, estimates the memory need from the file header and refuses early if it exceeds the
 * budget. It then analyses one mono signal, or several channels one by one whose spectra are mixed
 * afterwards. Magnitudes can be scaled to a common peak level before the planes and their
 * describing values go into the output object. The estimate and the refusal share one formula, so
 * the advice given follows the same rule as the check.
 */
#include "TesselPlugins/Spectra/Audio2FFT.h"

#include "TesselPlugins/Conventions/TesselAudioSourceInput.h"
#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/Conventions/TesselNumericPreferences.h"
#include "TesselPlugins/Envelopes/TesselEnvelopeValues.h"
#include "TesselPlugins/Pitch/TesselFundamentalEstimator.h"

#include <TesselAudioIO/TesselAudioDecode.h>
#include <TesselAudioIO/TesselSTFT.h>
#include <TesselAudioIO/TesselSTFTPlane.h>
#include <TesselCore/ObjectModel/FFT.h>
#include <TesselPluginAPI/Functions/TesselFunctionContext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <unistd.h>

namespace {

QString amountText(double bytes)
{
    // Units are decimal: 2.5e9 bytes read "2.5 GB" and 3e8 read "300 MB".
    return bytes >= 1e9 ? QString::asprintf("%.1f GB", bytes / 1e9) : QString::asprintf("%.0f MB", bytes / 1e6);
}

const QString kTooLong
    = QStringLiteral("Even the lowest overlap is too much for a file this long — analyse a shorter excerpt.");

} // namespace

std::vector<TesselInputDescriptor> Audio2FFT::inputDescriptors() const
{
    return {TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("source"), QStringLiteral("AudioFile"))};
}

QString Audio2FFT::outputType() const
{
    return QStringLiteral("FFT");
}

std::vector<unsigned> Audio2FFT::overlapChoices()
{
    // Must stay ascending and start with the lowest choice: refusalForDuration walks it backwards
    // and takes the front as the last resort.
    return {2, 4, 8, 16, 32, 64, 128};
}

std::vector<TesselParameter> Audio2FFT::parameterSchema() const
{
    // Built from overlapChoices, so that an overlap named in a refusal can be picked here.
    QStringList overlaps;
    for (const unsigned choice : overlapChoices())
        overlaps.append(QString::number(choice));
    return {
        TesselParameter::choiceParameterWithKey(QStringLiteral("fftSize"), QStringLiteral("FFT size"),
            {QStringLiteral("512"), QStringLiteral("1024"), QStringLiteral("2048"), QStringLiteral("4096"),
                QStringLiteral("8192"), QStringLiteral("16384")},
            QStringLiteral("2048")),
        TesselParameter::choiceParameterWithKey(
            QStringLiteral("overlap"), QStringLiteral("Overlap"), overlaps, QStringLiteral("4")),
        TesselParameter::choiceParameterWithKey(QStringLiteral("window"), QStringLiteral("Window"),
            {QStringLiteral("Hann"), QStringLiteral("Hamming"), QStringLiteral("Blackman"), QStringLiteral("Gauss")},
            QStringLiteral("Hann")),
        TesselParameter::parameterWithKey(QStringLiteral("gaussWidth"), QStringLiteral("Gauss width"),
            TesselParameterKind::Number, TesselGaussWindowDefaultWidth),
        TesselParameter::parameterWithKey(
            QStringLiteral("channels"), QStringLiteral("Channels"), TesselParameterKind::String, QStringLiteral("all")),
        TesselParameter::choiceParameterWithKey(QStringLiteral("channelMode"), QStringLiteral("Keep channels"),
            {QStringLiteral("mixed"), QStringLiteral("separate")}, QStringLiteral("mixed")),
        TesselParameter::parameterWithKey(
            QStringLiteral("normalize"), QStringLiteral("Normalise (to 0 dB)"), TesselParameterKind::Bool, false),
    };
}

double Audio2FFT::memoryBudgetBytes()
{
    // A positive stored preference wins over the default of a quarter of the physical memory. If
    // the system gives no figures the budget is 0, and a positive estimate is then refused.
    const std::optional<double> stored = TesselNumericPreferences::value(QStringLiteral("TesselFFTMemoryBudgetBytes"));
    if (stored && *stored > 0)
        return *stored;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && pageSize > 0 ? double(pages) * double(pageSize) / 4 : 0;
}

double Audio2FFT::estimatedBytesForDuration(
    double seconds, double rate, unsigned fftSize, unsigned hopSize, unsigned planes)
{
    // Written as negated comparisons so that NaN is caught too; a zero hop would divide by zero.
    if (!(rate > 0) || !(seconds > 0) || hopSize == 0)
        return 0;
    // Frames times bins times 4 bytes per float, times 2 for magnitudes and phases, times the
    // plane sets. 60 s at 44100 Hz with size 2048 and hop 512 give 5168 frames of 1025 bins, about
    // 42 MB for one set.
    return (std::floor(seconds * rate / hopSize) + 1) * double(fftSize / 2 + 1) * 4 * 2 * std::max(planes, 1u);
}

// Returns nothing when the analysis fits the budget, otherwise the full message with the mildest
// change found that would make it fit.
std::optional<QString> Audio2FFT::refusalForDuration(
    double seconds, double rate, unsigned fftSize, unsigned hopSize, unsigned planes, double budget)
{
    const double estimate = estimatedBytesForDuration(seconds, rate, fftSize, hopSize, planes);
    if (estimate <= budget)
        return std::nullopt;
    const unsigned hop = std::max(hopSize, 1u);
    // The overlap is worked back from the hop: 2048 / 512 is 4. A hop longer than the FFT counts
    // as 1.
    const unsigned current = hop <= fftSize ? fftSize / hop : 1;
    const auto fits = [&](unsigned overlap, unsigned planeSets) {
        return estimatedBytesForDuration(seconds, rate, fftSize, fftSize / overlap, planeSets) <= budget;
    };
    QString advice;
    const std::vector<unsigned> choices = overlapChoices();
    // From the highest overlap down, so the first fit gives up the least: at ×32, if ×16 is too
    // much and ×8 fits, the advice is ×8. Limiting the overlap to the FFT size keeps the hop in
    // fits from becoming 0.
    for (auto it = choices.rbegin(); it != choices.rend() && advice.isEmpty(); ++it)
        if (*it < current && *it <= fftSize && fits(*it, planes))
            advice = QStringLiteral("Choose Overlap ×%1 or lower.").arg(*it);
    if (advice.isEmpty()) {
        // No lower overlap fits with the present plane sets. With a single set nothing is left to
        // reduce; with more, one mixed set is tried, at the lowest overlap if that is below the
        // current one, else at the current hop.
        const unsigned first = choices.front();
        if (planes < 2)
            advice = kTooLong;
        else if (first < current)
            advice = !fits(first, 1) ? kTooLong
                                     : QStringLiteral("Set Keep channels to mixed%1.")
                                           .arg(QStringLiteral(" and choose Overlap ×%1").arg(first));
        else
            advice = estimatedBytesForDuration(seconds, rate, fftSize, hop, 1) <= budget
                ? QStringLiteral("Set Keep channels to mixed.")
                : kTooLong;
    }
    // The temporaries behind qUtf8Printable live until the end of this full expression, so the
    // calls must stay inside it.
    return QString::asprintf("Audio2FFT: at Overlap ×%u (FFT size %u), %.0f seconds of audio would need about %s of "
                             "memory, more than the %s this computer can spare for one analysis. %s",
        current, fftSize, seconds, qUtf8Printable(amountText(estimate)), qUtf8Printable(amountText(budget)),
        qUtf8Printable(advice));
}

// Writes the scaled values into a new block and leaves the given plane unchanged. A null block
// tells the caller that there was no room for it.
TCByteBlock TOScaledMagnitudes(const TCByteBlock &plane, float factor)
{
    const std::size_t count = plane.size() / 4;
    TesselSTFTPlane scaled = TesselSTFTPlane::allocate(count * 4);
    if (!scaled.isValid())
        return {};
    const auto *in = reinterpret_cast<const float *>(plane.data());
    float *out = scaled.floats();
    for (std::size_t i = 0; i < count; ++i)
        out[i] = in[i] * factor;
    return scaled.publish();
}

void Audio2FFT::perform()
{
    const auto context = this->context();
    if (!context)
        return;
    context->reportIndeterminateTask(QStringLiteral("Decoding audio…"));
    // A named local, so it lives until perform returns, through the early returns as well.
    const TesselProgressEnd endProgress{context};

    const std::optional<TesselAudioSourceInput> input = TesselReadAudioSourceInput(*this);
    if (!input)
        return;
    const TesselObjectPtr &source = input->source;
    const QString &path = input->path;
    const TesselChannelSelection &channels = input->channels;
    // Clamped before the cast, as a negative number would turn into a huge unsigned one; the upper
    // bound fits into 32 bits.
    const auto fftSize = static_cast<unsigned>(
        std::clamp<std::int64_t>(TesselParamInteger(*this, QStringLiteral("fftSize")), 64, 1 << 30));
    const auto overlap = static_cast<unsigned>(
        std::clamp<std::int64_t>(TesselParamInteger(*this, QStringLiteral("overlap")), 1, 1 << 30));
    // Integer division: an overlap above the FFT size gives 0, which is raised to 1 before use.
    const unsigned hop = fftSize / overlap;
    QString windowName = TesselParamString(*this, QStringLiteral("window"));
    if (windowName.isEmpty())
        windowName = QStringLiteral("Hann");
    TesselWindowKind window = TesselWindowHann;
    // An unknown window name ends the run rather than falling back to Hann; the fallback is for an
    // empty name.
    if (!TesselSTFT::windowKindFromName(windowName, &window)) {
        TesselReportError(*this,
            QStringLiteral("\"%1\" isn't a recognised window (expected Hann, Hamming, Blackman, or Gauss)")
                .arg(windowName));
        return;
    }
    const double widthParameter = TesselParamDouble(*this, QStringLiteral("gaussWidth"));
    // Zero, negative and NaN widths fail this test and give the default.
    const double gaussWidth = widthParameter > 0 ? widthParameter : TesselGaussWindowDefaultWidth;

    // The header gives the length, rate and channel count without decoding. If it cannot be read,
    // the memory check below is skipped and decoding goes ahead.
    const auto header = TesselAudioDecode::readHeader(path);
    bool separate = TesselParamString(*this, QStringLiteral("channelMode")) == u"separate";
    std::vector<std::uint32_t> separateChannels;
    // An explicit channel selection wins; otherwise the header's channels are taken, numbered from
    // 1. With fewer than two there is nothing to keep apart, and the mono path is used.
    if (separate) {
        if (channels)
            separateChannels = *channels;
        else if (header)
            for (int c = 1; c <= header->channelCount(); ++c)
                separateChannels.push_back(std::uint32_t(c));
        separate = separateChannels.size() >= 2;
    }
    if (header) {
        // One set per channel plus one for the mix: stereo kept separate counts as 3.
        const auto planes = static_cast<unsigned>(separate ? separateChannels.size() + 1 : 1);
        if (const std::optional<QString> refusal = refusalForDuration(
                header->duration(), header->sampleRate(), fftSize, hop == 0 ? 1 : hop, planes, memoryBudgetBytes())) {
            // The text already starts with "Audio2FFT:", so it goes to the context as it is.
            context->reportError(*refusal);
            return;
        }
    }

    const unsigned analysisHop = std::max(hop, 1u);
    const QString analysisFailed = QStringLiteral(
        "analysis failed — a bad FFT size, or not enough memory or disk space for a spectrum this large");
    const auto decodeFailed = [&](const TesselError &error) {
        const QString reason = error.message();
        TesselReportError(*this, reason.isEmpty() ? QStringLiteral("could not decode the audio file") : reason);
    };
    std::shared_ptr<const TesselSTFTResult> result;
    std::vector<TCByteBlock> channelMagnitudes;
    std::vector<TCByteBlock> channelPhases;
    double duration = 0;
    if (!separate) {
        TesselError error;
        const auto decoded = TesselAudioDecode::decodeMonoFloat32(path, channels, &error);
        if (!decoded) {
            decodeFailed(error);
            return;
        }
        // Taken from the decoded frames rather than the header; a rate of 0 gives a duration of 0
        // instead of a division by zero.
        duration = decoded->sampleRate() > 0 ? double(decoded->frameCount()) / decoded->sampleRate() : 0;
        context->reportProgress(0, QStringLiteral("Analysing…"));
        result = TesselSTFT::analyzeMonoFloat32(decoded->samples().view(), decoded->sampleRate(), fftSize, analysisHop,
            window, gaussWidth, [&](double x) { context->reportProgress(x, QString()); });
        if (!result) {
            TesselReportError(*this, analysisFailed);
            return;
        }
    } else {
        TesselSTFT::Results results;
        const double n = double(separateChannels.size());
        // Channels are decoded and analysed in turn, so one channel's samples are held at a time,
        // while the spectra pile up for the mix.
        for (std::size_t i = 0; i < separateChannels.size(); ++i) {
            const QString number = QString::number(separateChannels[i]);
            context->reportIndeterminateTask(QStringLiteral("Decoding channel %1…").arg(number));
            TesselError error;
            const auto decoded = TesselAudioDecode::decodeMonoFloat32(
                path, TesselChannelSelection(std::vector<std::uint32_t>{separateChannels[i]}), &error);
            if (!decoded) {
                decodeFailed(error);
                return;
            }
            duration = decoded->sampleRate() > 0 ? double(decoded->frameCount()) / decoded->sampleRate() : 0;
            context->reportProgress(double(i) / n, QStringLiteral("Analysing channel %1…").arg(number));
            // Progress runs over the channels together: halfway through the second of two gives (1
            // + 0.5) / 2 = 0.75.
            auto analysed
                = TesselSTFT::analyzeMonoFloat32(decoded->samples().view(), decoded->sampleRate(), fftSize, analysisHop,
                    window, gaussWidth, [&](double x) { context->reportProgress((double(i) + x) / n, QString()); });
            if (!analysed) {
                TesselReportError(*this, analysisFailed);
                return;
            }
            // The planes must be read before the move below, after which analysed no longer holds
            // the result. Both lists follow the order of separateChannels.
            channelMagnitudes.push_back(analysed->magnitudes());
            channelPhases.push_back(analysed->phases());
            results.push_back(std::move(analysed));
        }
        context->reportProgress(0, QStringLiteral("Mixing channels…"));
        // The mix is made from the finished spectra, not from the samples, so a result that does
        // not line up with the others shows up here.
        result = TesselSTFT::mixOfResults(results, [&](double x) { context->reportProgress(x, QString()); });
        if (!result) {
            TesselReportError(*this,
                QStringLiteral("could not mix the channels — their analyses do not line up, or there is not enough "
                               "room for a spectrum this large"));
            return;
        }
    }

    // Asked for after the analysis has succeeded, so the failures above leave the output
    // untouched.
    const auto fft = std::dynamic_pointer_cast<FFT>(outputObjectOfType(QStringLiteral("FFT")));
    if (!fft)
        return;
    TCByteBlock magnitudes = result->magnitudes();
    const std::uint64_t bins = result->binCount();
    const bool normalise = TesselParamBool(*this, QStringLiteral("normalize"));
    // Finds the strongest spectral peak of the mix and derives one scale from it. The test for
    // bins guards the division that counts the frames.
    if (normalise && bins > 0) {
        const double factor = TesselFundamentalEstimator::amplitudeFactorForWindow(windowName, gaussWidth);
        const long lobe = long(TesselFundamentalEstimator::lobeBins());
        const auto *values = reinterpret_cast<const float *>(magnitudes.data());
        const std::uint64_t frames = magnitudes.size() / 4 / bins;
        double peakEnergy = 0;
        for (std::uint64_t f = 0; f < frames; ++f) {
            const float *row = values + f * bins;
            long k = 0;
            // The strict comparison keeps the lowest bin among equals.
            for (std::uint64_t b = 1; b < bins; ++b)
                if (row[b] > row[k])
                    k = long(b);
            double energy = 0;
            // Sums the squares around the peak, since a tone between two bins spreads over its
            // neighbours and the top bin alone would read low. The range is cut at the ends of the
            // row: a peak at bin 0 with a lobe of 2 would use bins 0 to 2.
            for (long b = std::max(0L, k - lobe); b <= std::min<long>(k + lobe, long(bins) - 1); ++b)
                energy += double(row[b]) * double(row[b]);
            peakEnergy = std::max(peakEnergy, energy);
        }
        // A silent file has no peak and would divide by zero, so its planes stay as they are.
        if (std::sqrt(peakEnergy) > 0 && factor > 0) {
            // Brings the root of the peak energy to the window's factor: 0.25 with a factor of 0.5
            // gives a scale of 2.
            const auto scale = static_cast<float>(factor / std::sqrt(peakEnergy));
            // Mix and channels share the scale, which keeps their levels comparable.
            magnitudes = TOScaledMagnitudes(magnitudes, scale);
            for (TCByteBlock &plane : channelMagnitudes)
                plane = TOScaledMagnitudes(plane, scale);
            const bool failed = magnitudes.isNull()
                || std::any_of(channelMagnitudes.cbegin(), channelMagnitudes.cend(),
                    [](const TCByteBlock &plane) { return plane.isNull(); });
            // One plane without room spoils the set, so the output object already obtained is
            // withdrawn instead of being left half filled.
            if (failed) {
                TesselReportError(*this, analysisFailed);
                setOutputObject(nullptr);
                return;
            }
        }
    }
    fft->setMagnitudeData(magnitudes);
    // Phases are passed on unscaled, as a change of level does not alter them.
    fft->setPhaseData(result->phases());
    // A result handed in for re-analysis may carry planes and values of an earlier analysis.
    fft->setChannelMagnitudeData(separate ? std::move(channelMagnitudes) : std::vector<TCByteBlock>{});
    fft->setChannelPhaseData(separate ? std::move(channelPhases) : std::vector<TCByteBlock>{});
    // These keys are set below under conditions, so an old value would survive otherwise: a Hann
    // analysis, for one, writes no "gaussWidth".
    for (const char *stale : {"gaussWidth", "channels", "normalized", "audioChannels"})
        fft->removeObjectForKey(TCKey(stale));
    fft->setBinCount(bins);
    fft->setSampleRate(result->sampleRate());
    fft->setValueForKey(TCValue(static_cast<unsigned long long>(result->fftSize())), TCKey("fftSize"));
    fft->setValueForKey(TCValue(static_cast<unsigned long long>(result->hopSize())), TCKey("hopSize"));
    fft->setValueForKey(windowName, TCKey("windowType"));
    if (window == TesselWindowGauss)
        fft->setValueForKey(TCValue(gaussWidth), TCKey("gaussWidth"));
    fft->setValueForKey(TCValue(duration), TCKey("duration"));
    fft->setValueForKey(TCValue(0.0), TCKey("start"));
    // Counted from the object, because channelMagnitudes has been moved from by now.
    if (separate)
        fft->setValueForKey(
            TCValue(static_cast<unsigned long long>(fft->channelMagnitudeData().size())), TCKey("channels"));
    if (normalise)
        fft->setValueForKey(TCValue(true), TCKey("normalized"));
    const TCValue sourceName = source->valueForKey("name");
    const QString audioName
        = sourceName.isText() && !sourceName.text().isEmpty() ? sourceName.text() : QStringLiteral("audio");
    fft->setValueForKey(audioName, TCKey("audioFile"));
    const QString joined = TesselAudioDecode::selectionStringFromChannels(channels);
    if (!joined.isEmpty())
        fft->setValueForKey(joined, TCKey("audioChannels"));
    // Cut at the first dot: "take.1.wav" gives "take", and the result is named "take_fft", or
    // "take_fft_ch2" when the selection reads "2".
    const QString base = audioName.split(QLatin1Char('.')).first();
    fft->setValueForKey(
        joined.isEmpty() ? QStringLiteral("%1_fft").arg(base) : QStringLiteral("%1_fft_ch%2").arg(base, joined),
        TCKey("name"));
    // Handed over last, when its planes and values are complete.
    setOutputObject(fft);
}
