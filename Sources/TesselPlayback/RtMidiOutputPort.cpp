#include "TesselPlayback/RtMidiOutputPort.h"

#include "TesselPlayback/JackServerCheck.h"
#include "TesselPlayback/KeptSignalMask.h"

#include <QtCore/QLoggingCategory>

#include <rtmidi/RtMidi.h>

#include <algorithm>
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

QStringList RtMidiOutputPort::destinationPortNames()
{
    // One listing client for the process, made on first use and never closed: a monitor's worker may
    // still be inside it while the process ends. RtMidi is not safe across threads, hence the lock.
    static std::mutex lock;
    const std::lock_guard guard(lock);
    static RtMidiOut *const lister = makeOut("Tessel Device Monitor").release();
    QStringList names;
    if (!lister)
        return names;
    const KeptSignalMask mask;
    try {
        const unsigned count = lister->getPortCount();
        for (unsigned i = 0; i < count; ++i)
            names.push_back(QString::fromStdString(lister->getPortName(i)));
    } catch (const RtMidiError &error) {
        logError(error);
    }
    return names;
}
