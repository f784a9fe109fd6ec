// The XML reader on any bytes: it refuses or reads, and what it reads comes back identical through
// both writers.
#include <TesselCore/TCPropertyList.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    TesselError error;
    const TCValue value = TCPropertyList::readXML(bytes, &error);
    if (value.isNull()) {
        if (!error.isSet() || error.message().isEmpty())
            __builtin_trap(); // a refusal always says why
        return 0;
    }
    for (const TCPropertyListFormat format : {TCPropertyListFormat::XML, TCPropertyListFormat::Binary}) {
        const QByteArray written = TCPropertyList::write(value, format, &error);
        if (written.isEmpty() || !(TCPropertyList::read(written, &error) == value))
            __builtin_trap();
    }
    return 0;
}
