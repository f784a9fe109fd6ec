#pragma once

#include "TesselPlayback/MIDIOutputPort.h"

#include <QtCore/QStringList>

#include <memory>

class RtMidiOut;

/// RtMidi as the byte sender: JACK MIDI when a JACK server answers, else the ALSA sequencer. The
/// client is "Tessel", its port "Tessel Output". RtMidi's errors are logged, never thrown on.
class RtMidiOutputPort : public MIDIOutputPort
{
public:
    RtMidiOutputPort();
    ~RtMidiOutputPort() override;

    void createClient() override;
    bool open(unsigned destinationIndex) override;
    bool isOpen() const override;
    void send(const std::uint8_t *bytes, std::size_t size) override;
    void dispose() override;

    /// The ports that accept MIDI, as RtMidi lists them. It can wait on the MIDI service (JACK's
    /// library takes a process-wide lock to open and close clients): the device monitor and the
    /// settings window ask it on workers.
    static QStringList destinationPortNames();

private:
    std::unique_ptr<RtMidiOut> m_out;
    bool m_open = false;
};
