// The binary reader on any bytes: it refuses or reads, and what it reads comes back identical
// through the binary writer (and is accepted by the XML writer, which keeps whole seconds only).
#include <TesselCore/TCPropertyList.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    TesselError error;
    const TCValue value = TCPropertyList::readBinary(bytes, &error);
    if (value.isNull()) {
        if (!error.isSet() || error.message().isEmpty())
            __builtin_trap(); // a refusal always says why
        return 0;
    }
    const QByteArray binary = TCPropertyList::writeBinary(value, &error);
    if (binary.isEmpty() || !(TCPropertyList::read(binary, &error) == value))
        __builtin_trap();
    const QByteArray xml = TCPropertyList::writeXML(value, &error);
    if (!xml.isEmpty() && TCPropertyList::readXML(xml, &error).isNull())
        __builtin_trap();
    return 0;
}
