/*
 * Decodes an audio file to mono float samples and reduces them to one level per window, stored as
 * 32-bit floats in an Envelope. perform reads the bound file and its parameters, turns the window
 * from seconds into a whole number of samples, and makes one pass over the decoded bytes. It then
 * adds the keys that give the levels a time scale and those that record how they were made. The
 * output is set last, so an early return for a missing input or a failed decode hands over no
 * result.
 */
#include "TesselPlugins/Envelopes/Audio2Envelope.h"

#include "TesselPlugins/Conventions/TesselAudioSourceInput.h"
#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/Envelopes/TesselEnvelopeValues.h"

#include <TesselAudioIO/TesselAudioDecode.h>
#include <TesselCore/ObjectModel/Envelope.h>
#include <TesselPluginAPI/Functions/TesselFunctionContext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

std::vector<TesselInputDescriptor> Audio2Envelope::inputDescriptors() const
{
    return {TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("source"), QStringLiteral("AudioFile"))};
}

QString Audio2Envelope::outputType() const
{
    return QStringLiteral("Envelope");
}

std::vector<TesselParameter> Audio2Envelope::parameterSchema() const
{
    return {
        TesselParameter::parameterWithKey(
            QStringLiteral("channels"), QStringLiteral("Channels"), TesselParameterKind::String, QStringLiteral("all")),
        TesselParameter::parameterWithKey(
            QStringLiteral("window"), QStringLiteral("Window (s)"), TesselParameterKind::Number, 0.01),
        TesselParameter::choiceParameterWithKey(QStringLiteral("aggregation"), QStringLiteral("Measure"),
            {QStringLiteral("Peak"), QStringLiteral("RMS")}, QStringLiteral("Peak")),
    };
}

void Audio2Envelope::perform()
{
    const auto context = this->context();
    if (!context)
        return;
    context->reportIndeterminateTask(QStringLiteral("Decoding audio…"));
    const TesselProgressEnd endProgress{context};

    const std::optional<TesselAudioSourceInput> input = TesselReadAudioSourceInput(*this);
    if (!input)
        return;
    const TesselObjectPtr &source = input->source;
    const QString &path = input->path;
    const TesselChannelSelection &channels = input->channels;
    TesselError error;
    const auto decoded = TesselAudioDecode::decodeMonoFloat32(path, channels, &error);
    if (!decoded) {
        const QString reason = error.message();
        TesselReportError(*this, reason.isEmpty() ? QStringLiteral("could not decode the audio file") : reason);
        return;
    }
    double window = TesselParamDouble(*this, QStringLiteral("window"));
    // Written as a negation so that NaN, zero and negative windows alike fall back to the default.
    if (!(window > 0))
        window = 0.01;
    const TCValue aggregation = valueForKey(QStringLiteral("aggregation"));
    const bool rms = aggregation.isText() && aggregation.text().compare(u"RMS", Qt::CaseInsensitive) == 0;

    const std::uint64_t frames = decoded->frameCount();
    const double rate = decoded->sampleRate();
    // Rounds to the nearest sample and keeps at least one, so the division below cannot be by
    // zero. At 11025 Hz a window of 0.01 s is 110.25 samples and becomes 110.
    const std::uint64_t samplesPerWindow
        = TesselClampedIndex(std::round(window * rate), 1, std::max<std::uint64_t>(frames, 1) + (1ull << 40));
    // Rounds the division up, so a partial window at the end still gets a level: 1000 frames in
    // windows of 441 give 999 / 441 + 1 = 3, and 882 frames give 2. Zero frames are handled apart
    // because frames - 1 would wrap round.
    const std::uint64_t count = frames == 0 ? 0 : (frames - 1) / samplesPerWindow + 1;

    QByteArray values(static_cast<qsizetype>(count * 4), Qt::Uninitialized);
    const char *bytes = decoded->samples().data();
    char *out = values.data();
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t begin = i * samplesPerWindow;
        const std::uint64_t end = std::min(begin + samplesPerWindow, frames);
        double peak = 0;
        double squares = 0;
        for (std::uint64_t n = begin; n < end; ++n) {
            float sample;
            std::memcpy(&sample, bytes + n * 4, sizeof sample);
            if (rms)
                squares += double(sample) * double(sample);
            else
                peak = std::max(peak, double(std::fabs(sample)));
        }
        // The last window may be short, so the mean is taken over the samples it really holds, 118
        // in the case of 1000 frames and windows of 441.
        const float value
            = static_cast<float>(rms ? std::sqrt(squares / double(std::max<std::uint64_t>(end - begin, 1))) : peak);
        std::memcpy(out + i * 4, &value, sizeof value);
    }

    const TesselObjectPtr made = outputObjectOfType(QStringLiteral("Envelope"));
    const auto envelope = std::dynamic_pointer_cast<Envelope>(made);
    if (!envelope)
        return;
    envelope->setSampleData(TCByteBlock::fromByteArray(std::move(values)));
    envelope->setValueForKey(TCValue(static_cast<unsigned long long>(samplesPerWindow)), TCKey("samplesPerWindow"));
    envelope->setValueForKey(TCValue(rate), TCKey("sampleRate"));
    envelope->setValueForKey(TCValue(rate > 0 ? double(frames) / rate : 0.0), TCKey("duration"));
    const TCValue sourceName = source->valueForKey("name");
    const QString audioName
        = sourceName.isText() && !sourceName.text().isEmpty() ? sourceName.text() : QStringLiteral("audio");
    envelope->setValueForKey(audioName, TCKey("audioFile"));
    const QString joined = TesselAudioDecode::selectionStringFromChannels(channels);
    envelope->setValueForKey(joined.isEmpty() ? QStringLiteral("all") : joined, TCKey("audioChannels"));
    // Keeps the window in seconds as it was asked for, while samplesPerWindow holds the rounded
    // length that was used.
    envelope->setValueForKey(TCValue(window), TCKey("envelopeWindow"));
    if (rms)
        envelope->setValueForKey(QStringLiteral("RMS"), TCKey("envelopeMeasure"));
    else
        envelope->removeObjectForKey(TCKey("envelopeMeasure"));

    const QStringList parts = audioName.split(QLatin1Char('.'));
    // With three or more dot-separated parts the one before the last is taken, so "kick.wav" and
    // "01.kick.wav" both give "kick". A name without a dot is used whole.
    const QString base = parts.size() >= 3 ? parts[parts.size() - 2] : parts.first();
    envelope->setValueForKey(
        joined.isEmpty() ? QStringLiteral("%1_env").arg(base) : QStringLiteral("%1_env_ch%2").arg(base, joined),
        TCKey("name"));
    setOutputObject(envelope);
}
