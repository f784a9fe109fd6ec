// The MusicXML reader on any bytes: it refuses with a reason or reads at least one note.
#include <TesselMusicXMLIO/TesselMusicXMLDecode.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    TesselError error;
    const auto sequence = TesselMusicXMLDecode::readSequenceFromBytes(bytes, &error);
    if (!sequence) {
        if (!error.isSet() || error.message().isEmpty())
            __builtin_trap();
        return 0;
    }
    if (sequence->notes.isEmpty() || sequence->partCount < 1)
        __builtin_trap();
    return 0;
}
