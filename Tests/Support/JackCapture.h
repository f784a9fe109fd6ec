#pragma once

#include <jack/jack.h>

#include <QtCore/QString>

#include <sndfile.h>

#include <atomic>
#include <vector>

namespace PlaybackTesting {

/// A JACK client that records what another client's output ports play, one array per port, from
/// the moment recording starts. Each cycle lands at its place in JACK's frame time, so a cycle the
/// capture misses under load leaves a gap instead of shifting what follows. Preallocated; the
/// process callback only copies.
class JackCapture
{
public:
    JackCapture(const QString &name, int channels, int maximumFrames)
        : m_channels(static_cast<std::size_t>(channels))
        , m_maximumFrames(static_cast<std::size_t>(maximumFrames))
    {
        jack_status_t status{};
        m_client = jack_client_open(name.toLocal8Bit().constData(), JackNoStartServer, &status);
        if (m_client == nullptr)
            return;
        for (int c = 0; c < channels; ++c) {
            m_ports.push_back(jack_port_register(m_client, QStringLiteral("in_%1").arg(c + 1).toLatin1().constData(),
                JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
            m_channels[static_cast<std::size_t>(c)].assign(m_maximumFrames, 0.0f);
        }
        jack_set_process_callback(m_client, &JackCapture::process, this);
        jack_set_xrun_callback(m_client, &JackCapture::xrun, this);
        jack_activate(m_client);
    }
    ~JackCapture()
    {
        if (m_client != nullptr) {
            jack_deactivate(m_client);
            jack_client_close(m_client);
        }
    }
    bool isOpen() const { return m_client != nullptr; }
    /// Connects output port `source` ("client:port") to input `channel`.
    bool connect(const QString &source, int channel)
    {
        return jack_connect(m_client, source.toLocal8Bit().constData(),
                   jack_port_name(m_ports[static_cast<std::size_t>(channel)]))
            == 0;
    }
    void startRecording() { m_recording.store(true); }
    void stopRecording() { m_recording.store(false); }
    std::size_t frames() const { return m_frames.load(); }
    const std::vector<float> &channel(int c) const { return m_channels[static_cast<std::size_t>(c)]; }
    int xruns() const { return m_xruns.load(); }
    /// What was recorded, as a float WAV for the peers.
    bool writeWav(const QString &path) const
    {
        SF_INFO info{};
        info.samplerate = static_cast<int>(jack_get_sample_rate(m_client));
        info.channels = static_cast<int>(m_ports.size());
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE *file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
        if (file == nullptr)
            return false;
        const std::size_t frames = m_frames.load();
        const std::size_t channels = m_ports.size();
        std::vector<float> interleaved(frames * channels);
        for (std::size_t i = 0; i < frames; ++i)
            for (std::size_t c = 0; c < channels; ++c)
                interleaved[i * channels + c] = m_channels[c][i];
        const bool written = sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(frames))
            == static_cast<sf_count_t>(frames);
        sf_close(file);
        return written;
    }
    /// The server's frame time now.
    jack_nframes_t frameTime() const { return jack_frame_time(m_client); }

private:
    static int process(jack_nframes_t n, void *context)
    {
        auto *self = static_cast<JackCapture *>(context);
        if (!self->m_recording.load(std::memory_order_relaxed))
            return 0;
        const jack_nframes_t now = jack_last_frame_time(self->m_client);
        if (!self->m_started) {
            self->m_origin = now;
            self->m_started = true;
        }
        const std::size_t at
            = std::min<std::size_t>(static_cast<jack_nframes_t>(now - self->m_origin), self->m_maximumFrames);
        const std::size_t count = std::min<std::size_t>(n, self->m_maximumFrames - at);
        for (std::size_t c = 0; c < self->m_ports.size(); ++c) {
            const auto *in = static_cast<const float *>(jack_port_get_buffer(self->m_ports[c], n));
            std::copy(in, in + count, self->m_channels[c].begin() + static_cast<std::ptrdiff_t>(at));
        }
        self->m_frames.store(at + count, std::memory_order_release);
        return 0;
    }
    static int xrun(void *context)
    {
        static_cast<JackCapture *>(context)->m_xruns.fetch_add(1);
        return 0;
    }

    jack_client_t *m_client = nullptr;
    std::vector<jack_port_t *> m_ports;
    std::vector<std::vector<float>> m_channels;
    std::size_t m_maximumFrames;
    std::atomic<std::size_t> m_frames{0};
    std::atomic<bool> m_recording{false};
    std::atomic<int> m_xruns{0};
    bool m_started = false;
    jack_nframes_t m_origin = 0;
};

/// Python lines that load the frames of such a WAV (sys.argv[1]) into x, frames × channels, with numpy.
inline QString wavFramesInPython()
{
    return QStringLiteral(R"(
import sys, struct, numpy as np
data = open(sys.argv[1], 'rb').read()
i = 12
while data[i:i+4] != b'data':
    i += 8 + struct.unpack('<I', data[i+4:i+8])[0]
channels = struct.unpack('<H', data[22:24])[0]
x = np.frombuffer(data[i+8:], '<f4').reshape(-1, channels)
)");
}

/// Python lines, after `wavFramesInPython`, that print for each of `channels` channels the first
/// sounding frame and the RMS in dBFS of its burst's steady part ("-1 0" for a silent channel). A cycle
/// the server skipped is a run of exact zeros inside the burst, and is left out.
inline QString burstsInPython(int channels)
{
    return QStringLiteral(R"(
for c in range(%1):
    nz = np.nonzero(x[:, c])[0]
    if len(nz) == 0:
        print(-1, 0)
        continue
    start = nz[0]
    burst = x[start:start + 30000, c].astype(np.float64)
    end = np.nonzero(burst)[0][-1]
    steady = burst[960:end - 960]
    steady = steady[steady != 0]
    print(start, 10 * np.log10(np.mean(steady ** 2)))
)")
        .arg(channels);
}

} // namespace PlaybackTesting
