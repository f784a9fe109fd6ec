#pragma once

#include <jack/jack.h>
#include <jack/midiport.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QString>
#include <QtCore/QThread>

#include <atomic>
#include <vector>

namespace PlaybackTesting {

/// A JACK MIDI input that notes when each message was heard, on the server's own microsecond clock:
/// the start of the cycle that carried it plus its offset in that cycle. Without real-time scheduling
/// the dummy server runs a late cycle late and never catches up, and jack_midi_dump counts only the
/// frames of the cycles it was given, so under load gaps counted in frames come out short; the
/// cycles' start times keep to the wall clock. Preallocated; the process callback only stores.
class JackMidiTimes
{
public:
    struct Heard
    {
        /// Seconds on the server's clock.
        double seconds = 0;
        /// Seconds from the start of the cycle this receiver saw before to the start of this one:
        /// how long a message sent just after the earlier one began waited to be heard.
        double wait = 0;
    };

    explicit JackMidiTimes(const QString &name)
        : m_heard(4096)
    {
        jack_status_t status{};
        m_client = jack_client_open(name.toLocal8Bit().constData(), JackNoStartServer, &status);
        if (m_client == nullptr)
            return;
        m_rate = jack_get_sample_rate(m_client);
        m_port = jack_port_register(m_client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(m_client, &JackMidiTimes::process, this);
        jack_activate(m_client);
    }
    ~JackMidiTimes()
    {
        if (m_client != nullptr) {
            jack_deactivate(m_client);
            jack_client_close(m_client);
        }
    }
    JackMidiTimes(const JackMidiTimes &) = delete;
    JackMidiTimes &operator=(const JackMidiTimes &) = delete;

    bool isOpen() const { return m_client != nullptr && m_port != nullptr; }

    /// Connects the output that feeds `inputPort` ("client:port") to this receiver as well, once that
    /// connection shows (within ten seconds, as a loaded machine may take); false when none does.
    bool listenBeside(const QString &inputPort)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            jack_port_t *input = jack_port_by_name(m_client, inputPort.toLocal8Bit().constData());
            if (const char **sources = input ? jack_port_get_all_connections(m_client, input) : nullptr) {
                const bool connected = jack_connect(m_client, sources[0], jack_port_name(m_port)) == 0;
                jack_free(sources);
                return connected;
            }
            QThread::msleep(5);
        }
        return false;
    }

    std::vector<Heard> heard() const
    {
        return {m_heard.begin(), m_heard.begin() + std::ptrdiff_t(m_count.load(std::memory_order_acquire))};
    }

private:
    static int process(jack_nframes_t frames, void *context)
    {
        auto *self = static_cast<JackMidiTimes *>(context);
        jack_nframes_t cycleFrame = 0;
        jack_time_t start = 0, next = 0;
        float period = 0;
        if (jack_get_cycle_times(self->m_client, &cycleFrame, &start, &next, &period) != 0)
            return 0;
        const jack_time_t before = self->m_lastStart;
        self->m_lastStart = start;
        void *buffer = jack_port_get_buffer(self->m_port, frames);
        std::size_t count = self->m_count.load(std::memory_order_relaxed);
        const jack_nframes_t events = jack_midi_get_event_count(buffer);
        for (jack_nframes_t i = 0; i < events && count < self->m_heard.size(); ++i) {
            jack_midi_event_t event{};
            if (jack_midi_event_get(&event, buffer, i) != 0)
                continue;
            self->m_heard[count++] = {double(start) * 1e-6 + double(event.time) / self->m_rate,
                before == 0 ? 0 : double(start - before) * 1e-6};
        }
        self->m_count.store(count, std::memory_order_release);
        return 0;
    }

    jack_client_t *m_client = nullptr;
    jack_port_t *m_port = nullptr;
    double m_rate = 48000;
    jack_time_t m_lastStart = 0;
    std::vector<Heard> m_heard;
    std::atomic<std::size_t> m_count{0};
};

} // namespace PlaybackTesting
