// The MIDI reader on any bytes: it refuses with a reason or reads, and what it reads is sane.
#include <TesselMIDIIO/TesselMIDIDecode.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    TesselError error;
    const auto sequence = TesselMIDIDecode::readSequenceFromBytes(bytes, &error);
    if (!sequence) {
        if (!error.isSet() || error.message().isEmpty())
            __builtin_trap();
        return 0;
    }
    for (const TesselMIDIDecodedNote &note : sequence->notes())
        if (note.pitch() < 0 || note.pitch() > 127 || note.channel() > 15 || note.velocity() < 1
            || !std::isfinite(note.startSeconds()) || !(note.durationSeconds() >= 0))
            __builtin_trap();
    return 0;
}
