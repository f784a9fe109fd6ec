/*
 * Connects the pool's reader interface to the decoding libraries, one static library call per kind
 * of file. The class stays private to this unit, so callers get it through the factory and see
 * only the interface.
 */
#include "TesselApp/Pool/MediaHeaderReaders.h"

#include <TesselAudioIO/TesselAudioDecode.h>
#include <TesselVideoIO/TesselVideoDecode.h>

MediaHeaderReaders::~MediaHeaderReaders() = default;

namespace {

// Holds no state of its own: results and the error pointer pass straight between caller and
// library, so one instance can serve several reads.
class LibraryMediaHeaderReaders final : public MediaHeaderReaders
{
public:
    std::shared_ptr<const TesselAudioFileHeader> audioHeader(const QString &path, TesselError *error) const override
    {
        return TesselAudioDecode::readHeader(path, error);
    }
    std::optional<TesselVideoFileHeader> videoHeader(const QString &path, TesselError *error) const override
    {
        return TesselVideoDecode::readHeader(path, error);
    }
    std::optional<TesselMIDIDecodedSequence> midiSequence(const QString &path, TesselError *error) const override
    {
        return TesselMIDIDecode::readSequenceAtPath(path, error);
    }
    std::optional<TesselMusicXMLDecodedSequence> musicXMLSequence(
        const QString &path, TesselError *error) const override
    {
        return TesselMusicXMLDecode::readSequenceAtPath(path, error);
    }
    std::optional<TesselFFTFileInfo> fftInfo(const QString &path, TesselError *error) const override
    {
        return TesselFFTFileFormat::info(path, error);
    }
};

} // namespace

// Each call makes a new instance; sharing one is up to the caller, as the pool does by keeping its
// pointer.
std::shared_ptr<MediaHeaderReaders> MediaHeaderReaders::makeLibraryReaders()
{
    return std::make_shared<LibraryMediaHeaderReaders>();
}
