#pragma once

#include <TesselMIDIIO/TesselMIDIDecode.h>
#include <TesselPluginAPI/Functions/Function.h>

#include <functional>

/// Imports a MIDI file object as a sequence: one leaf per note and per wanted control, a child per
/// track when several tracks have events.
class Midi2Seq : public Function
{
    TESSEL_FUNCTION(Midi2Seq)

    std::vector<TesselInputDescriptor> inputDescriptors() const override;
    std::vector<TesselParameter> parameterSchema() const override;
    void perform() override;

    /// Notes and controls of one track, each in time order. True when some note has a known program.
    bool addTrackEvents(const QList<TesselMIDIDecodedNote> &notes, const QList<TesselMIDIDecodedControl> &controls,
        const TesselObjectPtr &container, const std::function<void()> &eventMade);
    TesselObjectPtr addMidiLeafForNote(const TesselMIDIDecodedNote &note, const TesselObjectPtr &container);
    TesselObjectPtr addMidiLeafForControl(const TesselMIDIDecodedControl &control, const TesselObjectPtr &container);
    static bool anyNoteHasKnownProgram(const QList<TesselMIDIDecodedNote> &notes);

private:
    double m_floorDB = -80;
    double m_ceilingDB = 0;
};
