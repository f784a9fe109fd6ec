#include "TesselPlayback/RtMidiOutputPort.h"

#include <QtCore/QCoreApplication>

#include <jack/jack.h>
#include <jack/midiport.h>
#include <rtmidi/RtMidi.h>

#include <gtest/gtest.h>

namespace {

QStringList rtMidiJackDestinations()
{
    RtMidiOut reference(RtMidi::UNIX_JACK, "tessel-list-reference");
    QStringList names;
    for (unsigned i = 0; i < reference.getPortCount(); ++i)
        names.push_back(QString::fromStdString(reference.getPortName(i)));
    return names;
}

} // namespace

// The MIDI player opens a destination by its index in RtMidi's own list: the listing the monitor and
// the settings read must name the same ports in the same order, audio and output ports left out.
TEST(MIDIDestinationList, JackPortsAreListedAsRtMidiNumbersThem)
{
    const QByteArray name = QStringLiteral("tessel-sinks-%1").arg(QCoreApplication::applicationPid()).toUtf8();
    jack_status_t status{};
    jack_client_t *sinks = jack_client_open(name.constData(), JackNoStartServer, &status);
    ASSERT_NE(sinks, nullptr) << "no JACK server (status " << status << ")";
    for (const char *port : {"zeta in", "alpha in"})
        ASSERT_NE(jack_port_register(sinks, port, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0), nullptr);
    ASSERT_NE(jack_port_register(sinks, "midi out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0), nullptr);
    ASSERT_NE(jack_port_register(sinks, "audio in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0), nullptr);
    ASSERT_EQ(jack_activate(sinks), 0);

    const QStringList listed = RtMidiOutputPort::destinationPortNames();
    EXPECT_EQ(listed, rtMidiJackDestinations());
    EXPECT_TRUE(listed.contains(QString::fromUtf8(name + ":zeta in"))) << listed.join(u", ").toStdString();
    EXPECT_TRUE(listed.contains(QString::fromUtf8(name + ":alpha in")));
    EXPECT_FALSE(listed.contains(QString::fromUtf8(name + ":midi out")));
    EXPECT_FALSE(listed.contains(QString::fromUtf8(name + ":audio in")));

    jack_client_close(sinks);
    EXPECT_FALSE(RtMidiOutputPort::destinationPortNames().contains(QString::fromUtf8(name + ":zeta in")));
}
