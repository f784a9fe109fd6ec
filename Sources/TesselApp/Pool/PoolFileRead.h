#pragma once

#include "TesselApp/Pool/PoolFileDropKind.h"

#include <TesselAudioIO/TesselAudioFileHeader.h>
#include <TesselCore/TesselError.h>
#include <TesselMIDIIO/TesselMIDIDecode.h>
#include <TesselMusicXMLIO/TesselMusicXMLDecode.h>

#include <QtCore/QString>

#include <memory>
#include <optional>
#include <utility>

class FFT;
class MediaHeaderReaders;

/// What is read of a file before the pool takes it in: for a dropped file its kind (none for a
/// folder) and whether it can be read at all, and for every import what its importer reads of it (a
/// video's header comes later, in the background; text and data files need nothing). `readDropped`
/// touches no document, so a worker may do it.
struct PoolFileRead
{
    explicit PoolFileRead(QString file)
        : path(std::move(file))
    { }

    QString path;
    std::optional<PoolFileDropKind::Kind> kind;
    bool readable = false;
    std::shared_ptr<const TesselAudioFileHeader> audioHeader;
    std::optional<TesselMIDIDecodedSequence> midi;
    std::optional<TesselMusicXMLDecodedSequence> musicXML;
    /// With its planes in memory of its own, so a file changed later cannot pull them away.
    std::shared_ptr<FFT> fft;
    /// Why the importer's read failed.
    TesselError error;

    static PoolFileRead readDropped(const QString &path, const MediaHeaderReaders &readers);
};
