#include "TesselPlayback/RtMidiOutputPort.h"

#include "TesselPlayback/JackServerCheck.h"
#include "TesselPlayback/KeptSignalMask.h"

#include <QtCore/QLoggingCategory>

#include <jack/jack.h>
#include <jack/midiport.h>
#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

Q_LOGGING_CATEGORY(rtMidiLog, "de.dravolt.tessel.playback")

void logError(const RtMidiError &error)
{
    qCInfo(rtMidiLog).noquote() << QStringLiteral("MIDIPlayer: ") + QString::fromStdString(error.getMessage());
}

bool hasApi(RtMidi::Api api)
{
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    return std::find(apis.begin(), apis.end(), api) != apis.end();
}

bool jackAnswers()
{
    // RtMidi's JACK client only warns when no server runs, and waits for ever on one that never
    // answers: ask JACK itself, within a bound.
    return hasApi(RtMidi::UNIX_JACK) && jackServerAnswers();
}

std::unique_ptr<RtMidiOut> makeOut(const char *clientName)
{
    const KeptSignalMask mask;
    for (const RtMidi::Api api : {RtMidi::UNIX_JACK, RtMidi::LINUX_ALSA}) {
        if (!hasApi(api))
            continue;
        try {
            if (api == RtMidi::UNIX_JACK && !jackAnswers())
                continue;
            auto out = std::make_unique<RtMidiOut>(api, clientName);
            out->setErrorCallback(
                [](RtMidiError::Type, const std::string &text, void *) {
                    qCInfo(rtMidiLog).noquote() << QStringLiteral("MIDIPlayer: ") + QString::fromStdString(text);
                },
                nullptr);
            return out;
        } catch (const RtMidiError &error) {
            logError(error);
        }
    }
    return nullptr;
}

} // namespace

RtMidiOutputPort::RtMidiOutputPort() = default;

RtMidiOutputPort::~RtMidiOutputPort()
{
    dispose();
}

void RtMidiOutputPort::createClient()
{
    if (!m_out)
        m_out = makeOut("Tessel");
}

bool RtMidiOutputPort::open(unsigned destinationIndex)
{
    if (!m_out || m_open)
        return m_open;
    const KeptSignalMask mask;
    try {
        m_out->openPort(destinationIndex, "Tessel Output");
        m_open = m_out->isPortOpen();
    } catch (const RtMidiError &error) {
        logError(error);
    }
    return m_open;
}

bool RtMidiOutputPort::isOpen() const
{
    return m_open;
}

void RtMidiOutputPort::send(const std::uint8_t *bytes, std::size_t size)
{
    if (!m_open)
        return;
    try {
        m_out->sendMessage(bytes, size);
    } catch (const RtMidiError &error) {
        logError(error);
    }
}

void RtMidiOutputPort::dispose()
{
    const KeptSignalMask mask;
    if (m_out && m_open) {
        try {
            m_out->closePort();
        } catch (const RtMidiError &error) {
            logError(error);
        }
    }
    m_open = false;
    m_out.reset();
}

namespace {

/// A JACK client of its own for the listing, never activated: an active one (RtMidi's) is woken by
/// the server every period for as long as the process runs. It names the ports as RtMidi's playing
/// client numbers them, by the same question to the server.
class JackDestinationLister
{
public:
    /// Whether the last listing was answered; false once the server went away.
    bool list(QStringList &names)
    {
        if (m_shutDown.load(std::memory_order_acquire))
            close();
        if (!m_client) {
            if (!jackAnswers())
                return false;
            jack_status_t status{};
            m_client = jack_client_open("Tessel Device Monitor", JackNoStartServer, &status);
            if (!m_client)
                return false;
            m_shutDown.store(false, std::memory_order_release);
            jack_on_shutdown(
                m_client,
                [](void *context) {
                    static_cast<std::atomic<bool> *>(context)->store(true, std::memory_order_release);
                },
                &m_shutDown);
        }
        if (const char **ports = jack_get_ports(m_client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput)) {
            for (const char **port = ports; *port; ++port)
                names.push_back(QString::fromUtf8(*port));
            jack_free(ports);
        }
        return true;
    }

private:
    void close()
    {
        // A client the server dropped is still closed on this side.
        if (m_client)
            jack_client_close(m_client);
        m_client = nullptr;
    }

    jack_client_t *m_client = nullptr;
    std::atomic<bool> m_shutDown{false};
};

} // namespace

QStringList RtMidiOutputPort::destinationPortNames()
{
    // One listing client for the process, made on first use and never closed: a monitor's worker may
    // still be inside it while the process ends. RtMidi is not safe across threads, hence the lock.
    static std::mutex lock;
    const std::lock_guard guard(lock);
    QStringList names;
    const KeptSignalMask mask;
    if (hasApi(RtMidi::UNIX_JACK)) {
        static auto *const jack = new JackDestinationLister;
        if (jack->list(names))
            return names;
    }
    static RtMidiOut *const lister = [] {
        // Without a JACK server the ALSA sequencer lists, as RtMidi's playing client then plays there.
        std::unique_ptr<RtMidiOut> out;
        if (!hasApi(RtMidi::LINUX_ALSA))
            return out.release();
        try {
            out = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, "Tessel Device Monitor");
        } catch (const RtMidiError &error) {
            logError(error);
        }
        return out.release();
    }();
    if (!lister)
        return names;
    try {
        const unsigned count = lister->getPortCount();
        for (unsigned i = 0; i < count; ++i)
            names.push_back(QString::fromStdString(lister->getPortName(i)));
    } catch (const RtMidiError &error) {
        logError(error);
    }
    return names;
}
