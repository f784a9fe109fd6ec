/*
 * Runs one RtAudio output stream and hands its buffers to a TesselAudioHost. Opening picks the
 * first API that has a device, stores the host and the channel layout, and then creates the
 * stream; starting, pausing and resuming act on that stream, and closing destroys it and clears
 * the state, which opening also does first. RtAudio's thread enters through the static callback,
 * which reads the host pointer, channel count and pointer array that were set before the stream
 * was created. An RtAudioError caught here becomes a TesselError, a log line or a fallback value.
 */
#include "TesselPlayback/RtAudioBackend.h"

#include "TesselPlayback/JackServerCheck.h"
#include "TesselPlayback/KeptSignalMask.h"
#include "TesselPlayback/TesselAudioHost.h"

#include <rtaudio/RtAudio.h>

#include <QtCore/QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(rtAudioLog, "de.dravolt.tessel.playback.rtaudio")

const QString RtAudioBackend::errorDomain = QStringLiteral("de.dravolt.tessel.playback.rtaudio");

namespace {

bool hasApi(RtAudio::Api api)
{
    std::vector<RtAudio::Api> apis;
    RtAudio::getCompiledApi(apis);
    return std::find(apis.begin(), apis.end(), api) != apis.end();
}

/// JACK when a server answers, else PulseAudio, else ALSA.
std::unique_ptr<RtAudio> makeAudio()
{
    for (const RtAudio::Api api : {RtAudio::UNIX_JACK, RtAudio::LINUX_PULSE, RtAudio::LINUX_ALSA}) {
        // RtAudio given an API it was not built with falls back to a choice of its own, which
        // would bypass this order.
        if (!hasApi(api))
            continue;
        // RtAudio's JACK side waits for ever on a server that never answers.
        if (api == RtAudio::UNIX_JACK && !jackServerAnswers())
            continue;
        // A constructor that throws or an API that counts no devices leads on to the next API; the
        // unused object is destroyed before the next is tried.
        try {
            auto audio = std::make_unique<RtAudio>(api);
            audio->showWarnings(false);
            if (audio->getDeviceCount() > 0)
                return audio;
        } catch (const RtAudioError &error) {
            qCDebug(rtAudioLog).noquote() << QString::fromStdString(error.getMessage());
        }
    }
    return nullptr;
}

QString serverNameOf(RtAudio::Api api)
{
    switch (api) {
    case RtAudio::UNIX_JACK:
        return QStringLiteral("JACK");
    case RtAudio::LINUX_PULSE:
        return QStringLiteral("PulseAudio");
    case RtAudio::LINUX_ALSA:
        return QStringLiteral("ALSA");
    default:
        return QString::fromStdString(RtAudio::getApiDisplayName(api));
    }
}

/// The rate a stream on the device is opened at.
unsigned openingRate(const RtAudio::DeviceInfo &info)
{
    if (info.preferredSampleRate != 0)
        return info.preferredSampleRate;
    // With no preferred rate, the last listed one is used: {44100, 48000, 96000} gives 96000, and
    // an empty list gives 48000.
    return info.sampleRates.empty() ? 48000 : info.sampleRates.back();
}

} // namespace

RtAudioBackend::RtAudioBackend(QString streamName)
    : m_streamName(std::move(streamName))
{ }

RtAudioBackend::~RtAudioBackend()
{
    close();
}

// The ids are indexes into the device list of the API chosen by this call, and `open` passes such
// an id to RtAudio unchanged. No usable API gives an empty list.
std::vector<TesselAudioDevices::Probe> RtAudioBackend::probeOutputDevices()
{
    // RtAudio's JACK side opens a client for nearly every question it is asked.
    const KeptSignalMask mask;
    std::vector<TesselAudioDevices::Probe> probes;
    const std::unique_ptr<RtAudio> audio = makeAudio();
    if (!audio)
        return probes;
    const unsigned count = audio->getDeviceCount();
    for (unsigned id = 0; id < count; ++id) {
        try {
            const RtAudio::DeviceInfo info = audio->getDeviceInfo(id);
            if (!info.probed)
                continue;
            TesselAudioDevices::Probe probe;
            probe.id = id;
            probe.name = QString::fromStdString(info.name);
            probe.outputChannels = static_cast<int>(info.outputChannels);
            probe.isDefaultOutput = info.isDefaultOutput;
            probe.sampleRate = static_cast<double>(openingRate(info));
            probes.push_back(probe);
        } catch (const RtAudioError &) {
            // A device that cannot be probed is left out.
        }
    }
    return probes;
}

bool RtAudioBackend::open(const StreamRequest &request, TesselAudioHost &host, TesselError *error)
{
    close();
    const KeptSignalMask mask;
    m_audio = makeAudio();
    if (!m_audio) {
        TesselError::set(error, errorDomain, 1, QStringLiteral("No audio output device is available."));
        return false;
    }
    try {
        const unsigned device = request.deviceID.value_or(m_audio->getDefaultOutputDevice());
        const RtAudio::DeviceInfo info = m_audio->getDeviceInfo(device);
        if (info.outputChannels < 1) {
            TesselError::set(error, errorDomain, 2,
                QStringLiteral("The audio device \"%1\" has no outputs.").arg(QString::fromStdString(info.name)));
            m_audio.reset();
            return false;
        }
        RtAudio::StreamParameters parameters;
        parameters.deviceId = device;
        parameters.nChannels = info.outputChannels;
        parameters.firstChannel = 0;
        RtAudio::StreamOptions options;
        options.flags = RTAUDIO_NONINTERLEAVED | RTAUDIO_SCHEDULE_REALTIME | RTAUDIO_MINIMIZE_LATENCY;
        options.streamName = m_streamName.toStdString();
        options.priority = 80;
        unsigned rate = openingRate(info);
        unsigned frames = request.bufferFrames.value_or(256);
        // The callback reads these three members, so they are in place before the stream exists;
        // the pointer slots are sized here so that the audio thread just fills them.
        m_channels = static_cast<int>(info.outputChannels);
        m_pointers.assign(static_cast<std::size_t>(m_channels), nullptr);
        m_host = &host;
        m_audio->openStream(
            &parameters, nullptr, RTAUDIO_FLOAT32, rate, &frames, &RtAudioBackend::callback, this, &options);
        // Both are read back from the opened stream: the API is whichever `makeAudio` settled on,
        // and the rate may differ from the requested one.
        m_serverName = serverNameOf(m_audio->getCurrentApi());
        m_sampleRate = static_cast<double>(m_audio->getStreamSampleRate());
        return true;
    } catch (const RtAudioError &failure) {
        TesselError::set(error, errorDomain, 3, QString::fromStdString(failure.getMessage()));
        m_audio.reset();
        m_host = nullptr;
        return false;
    }
}

bool RtAudioBackend::start(TesselError *error)
{
    if (!m_audio || !m_audio->isStreamOpen()) {
        TesselError::set(error, errorDomain, 4, QStringLiteral("The audio stream is not open."));
        return false;
    }
    try {
        m_audio->startStream();
        // Stays set through a pause and until `close`; `wasStreamLost` needs it to tell a dropped
        // stream from one that was not started.
        m_started = true;
        return true;
    } catch (const RtAudioError &failure) {
        TesselError::set(error, errorDomain, 5, QString::fromStdString(failure.getMessage()));
        return false;
    }
}

// Stops the stream but keeps it open, so that `resume` needs no new client. False when there is
// nothing running, which includes a second pause in a row.
bool RtAudioBackend::pause()
{
    if (!m_started || !m_audio || !m_audio->isStreamRunning())
        return false;
    const KeptSignalMask mask;
    try {
        // On JACK the client is deactivated: the server no longer wakes it each period.
        m_audio->stopStream();
        m_paused = true;
        return true;
    } catch (const RtAudioError &failure) {
        qCWarning(rtAudioLog).noquote() << QString::fromStdString(failure.getMessage());
        return false;
    }
}

bool RtAudioBackend::resume(TesselError *error)
{
    if (!m_paused)
        return true;
    // Cleared before the start: if that fails, `isStreamRunning` looks at the real stream again
    // and `wasStreamLost` becomes true.
    m_paused = false;
    return start(error);
}

void RtAudioBackend::close()
{
    m_started = false;
    m_paused = false;
    if (!m_audio)
        return;
    const KeptSignalMask mask;
    try {
        if (m_audio->isStreamRunning())
            m_audio->stopStream();
        if (m_audio->isStreamOpen())
            m_audio->closeStream();
    } catch (const RtAudioError &failure) {
        qCWarning(rtAudioLog).noquote() << QString::fromStdString(failure.getMessage());
    }
    // Reached after a failed stop or close too, so the object goes in either case; the host
    // pointer is cleared once no stream can call it.
    m_audio.reset();
    m_host = nullptr;
}

bool RtAudioBackend::isStreamRunning() const
{
    // A paused stream counts as running for as long as it is open, so a pause is not taken for a
    // loss.
    return m_audio && (m_paused ? m_audio->isStreamOpen() : m_audio->isStreamRunning());
}

bool RtAudioBackend::wasStreamLost() const
{
    // RtAudio closes a JACK stream on a thread of its own when the server shuts the client down;
    // the stream's state reads closed only once that is done, so `close` never races it.
    return m_started && m_audio && !isStreamRunning();
}

double RtAudioBackend::outputLatencySeconds() const
{
    if (!m_audio || !m_audio->isStreamOpen() || m_sampleRate <= 0)
        return 0;
    try {
        return static_cast<double>(m_audio->getStreamLatency()) / m_sampleRate;
    } catch (const RtAudioError &) {
        return 0;
    }
}

// Runs on RtAudio's audio thread. With two channels and 256 frames the pointers become `buffer`
// and `buffer + 256`; they are recomputed on each call because the buffer and its length may
// change. Returning 0 keeps the stream going.
int RtAudioBackend::callback(void *output, void *, unsigned int frames, double, unsigned int status, void *context)
{
    auto *self = static_cast<RtAudioBackend *>(context);
    auto *buffer = static_cast<float *>(output);
    if (self->m_host == nullptr || buffer == nullptr)
        return 0;
    // Non-interleaved: the channels lie one after the other in one block.
    for (std::size_t c = 0; c < self->m_pointers.size(); ++c)
        self->m_pointers[c] = buffer + c * frames;
    if (status & RTAUDIO_OUTPUT_UNDERFLOW)
        self->m_host->noteUnderflow();
    self->m_host->process(static_cast<int>(frames), self->m_pointers.data(), self->m_channels);
    return 0;
}
