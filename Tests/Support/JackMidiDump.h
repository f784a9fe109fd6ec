#pragma once

#include "TesselPlayback/TesselMIDIDevices.h"

#include <QtCore/QByteArray>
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

    explicit MidiDump(const QString &clientName)
        : m_clientName(clientName)
    {
        m_process.setProgram(QStringLiteral("stdbuf"));
        m_process.setArguments(
            {QStringLiteral("-oL"), QStringLiteral("jack_midi_dump"), QStringLiteral("-a"), clientName});
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
    }
    ~MidiDump()
    {
        m_process.terminate();
        m_process.waitForFinished(3000);
    }
    /// The dump's port among the destinations, once it is there.
    std::optional<TesselMIDIDestination> destination(int timeoutMilliseconds = 5000) const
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
    std::vector<Event> events()
    {
        m_process.waitForReadyRead(100);
        m_output += m_process.readAllStandardOutput();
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
    QByteArray raw() const { return m_output; }

private:
    QString m_clientName;
    QProcess m_process;
    QByteArray m_output;
};

} // namespace PlaybackTesting
