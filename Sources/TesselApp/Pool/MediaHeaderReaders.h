#pragma once

#include <TesselAudioIO/TesselAudioFileHeader.h>
#include <TesselCore/ObjectModel/TesselFFTFileFormat.h>
#include <TesselCore/TesselError.h>
#include <TesselMIDIIO/TesselMIDIDecode.h>
#include <TesselMusicXMLIO/TesselMusicXMLDecode.h>
#include <TesselVideoIO/TesselVideoFileHeader.h>

#include <QtCore/QString>

#include <memory>
#include <optional>

/// What the pool reads from a media file before it makes a record of it, one call per file class.
/// Calls take only a path and touch no document, so any of them may run on a worker thread; the
/// pool holds the readers by shared pointer so a background read can keep them alive.
class MediaHeaderReaders
{
public:
    virtual ~MediaHeaderReaders();

    /// None, with `error` set when given, for a file whose header cannot be read.
    virtual std::shared_ptr<const TesselAudioFileHeader> audioHeader(const QString &path, TesselError *error) const = 0;
    virtual std::optional<TesselVideoFileHeader> videoHeader(const QString &path, TesselError *error) const = 0;
    /// The whole decoded file: the header values and the notes that give its length.
    virtual std::optional<TesselMIDIDecodedSequence> midiSequence(const QString &path, TesselError *error) const = 0;
    virtual std::optional<TesselMusicXMLDecodedSequence> musicXMLSequence(
        const QString &path, TesselError *error) const = 0;
    virtual std::optional<TesselFFTFileInfo> fftInfo(const QString &path, TesselError *error) const = 0;

    /// The readers over the decoding libraries.
    static std::shared_ptr<MediaHeaderReaders> makeLibraryReaders();
};
