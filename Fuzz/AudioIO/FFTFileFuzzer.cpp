// The FFT file reader takes files from anywhere. The input becomes a file (the reader works on
// paths, mapping what it can), and every plane it answers must lie inside that file.
#include <TesselCore/ObjectModel/TesselFFTFileFormat.h>

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

/// The file each input is written to, removed when the fuzzer exits.
struct ScratchFile
{
    QString path = QDir::tempPath() + QStringLiteral("/tessel-fft-fuzz-%1.tesselfft").arg(::getpid());
    ~ScratchFile() { QFile::remove(path); }
};

const QString &scratchPath()
{
    static const ScratchFile file;
    return file.path;
}

void checkPlane(const TCByteBlock &plane, std::uint64_t expected, std::size_t fileSize)
{
    if (plane.isNull() || plane.size() != expected || plane.size() > fileSize)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QFile file(scratchPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    file.close();

    TesselError error;
    (void)TesselFFTFileFormat::info(scratchPath(), &error);
    const auto contents = TesselFFTFileFormat::readContents(scratchPath(), &error);
    if (contents) {
        const std::uint64_t plane = contents->frameCount() * contents->binCount * 4;
        checkPlane(contents->magnitudes, plane, size);
        if (!contents->phases.isNull())
            checkPlane(contents->phases, plane, size);
        if (contents->channelMagnitudes.size() != contents->channelPhases.size())
            std::abort();
        for (std::size_t c = 0; c < contents->channelMagnitudes.size(); ++c) {
            checkPlane(contents->channelMagnitudes[c], plane, size);
            checkPlane(contents->channelPhases[c], plane, size);
        }
    } else if (!error.isSet() || error.code() < 100 || error.code() > 103) {
        std::abort();
    }
    return 0;
}
