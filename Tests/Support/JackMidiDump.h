#pragma once

#include "TesselPlayback/TesselMIDIDevices.h"

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QThread>

#include <optional>
#include <vector>

namespace PlaybackTesting {

/// jack_midi_dump on the fixture's server, with absolute frame times.
class MidiDump
{
public:
    struct Event
    {
        qint64 frame;
        std::vector<int> bytes;
    };

    /// The client's name is `clientName` made unique, for a dump of the same name that ended a
    /// moment ago may still be listed by the server.
    explicit MidiDump(const QString &clientName)
        : m_clientName(
            QStringLiteral("%1-%2-%3").arg(clientName).arg(QCoreApplication::applicationPid()).arg(++serial()))
    {
        m_process.setProgram(QStringLiteral("stdbuf"));
        m_process.setArguments(
            {QStringLiteral("-oL"), QStringLiteral("jack_midi_dump"), QStringLiteral("-a"), m_clientName});
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
    }
    ~MidiDump()
    {
        m_process.terminate();
        m_process.waitForFinished(3000);
    }
    /// The dump's port among the destinations, once it is there: a loaded machine can take jack_midi_dump
    /// many seconds to start and open its client.
    std::optional<TesselMIDIDestination> destination(int timeoutMilliseconds = 60000) const
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMilliseconds) {
            for (const TesselMIDIDestination &found : TesselMIDIDevices::availableDestinations())
                if (found.name.startsWith(m_clientName + u':'))
                    return found;
            QThread::msleep(50);
        }
        return std::nullopt;
    }
    /// Every event so far; waits up to fifteen seconds for `atLeast` of them, as the dump prints late
    /// on a busy machine.
    std::vector<Event> events(std::size_t atLeast = 0)
    {
        QElapsedTimer timer;
        timer.start();
        std::vector<Event> found;
        do {
            m_process.waitForReadyRead(100);
            m_output += m_process.readAllStandardOutput();
            found = parsed();
        } while (found.size() < atLeast && timer.elapsed() < 15000);
        return found;
    }
    QByteArray raw() const { return m_output; }

private:
    static int &serial()
    {
        static int count = 0;
        return count;
    }
    std::vector<Event> parsed() const
    {
        std::vector<Event> found;
        static const QRegularExpression line(QStringLiteral("^\\s*(\\d+):((?: [0-9a-f]{2})+)"));
        for (const QByteArray &text : m_output.split('\n')) {
            const auto match = line.match(QString::fromLatin1(text));
            if (!match.hasMatch())
                continue;
            Event event{match.captured(1).toLongLong(), {}};
            for (const QString &byte : match.captured(2).split(u' ', Qt::SkipEmptyParts))
                event.bytes.push_back(byte.toInt(nullptr, 16));
            found.push_back(event);
        }
        return found;
    }

    QString m_clientName;
    QProcess m_process;
    QByteArray m_output;
};

} // namespace PlaybackTesting
