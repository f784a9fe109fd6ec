// The sequence-file reader on arbitrary file contents: it answers an object tree without a parent
// or refuses with a message, and never crashes on what the property-list parser lets through.

#include "TesselApp/Document/TesselSequenceFile.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <cstdint>
#include <cstdlib>

namespace {

const QString &scratchPath()
{
    static const QString path = QDir::temp().filePath(
        QStringLiteral("tessel-sequence-fuzz-%1.tesselseq").arg(QCoreApplication::applicationPid()));
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QFile file(scratchPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();
    try {
        const TesselObjectPtr object = TesselSequenceFile::read(scratchPath());
        if (!object || object->superObject())
            std::abort();
    } catch (const TesselSequenceFile::Refusal &refusal) {
        if (refusal.message().isEmpty())
            std::abort();
    }
    return 0;
}
