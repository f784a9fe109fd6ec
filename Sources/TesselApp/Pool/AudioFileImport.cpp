#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Pool/MediaHeaderReaders.h"

#include <TesselCore/ObjectModel/DataFile.h>

#include <QtCore/QFileInfo>

QString DocumentPool::importAudioFile(const QString &path)
{
    const std::shared_ptr<AudioFile> record = TesselObject::make<AudioFile>();
    record->setValueForKey(TCValue(QFileInfo(path).fileName()), TCKey("name"));
    record->setFilePath(path);
    // An unreadable header still leaves a record the user can relink or inspect.
    if (const std::shared_ptr<const TesselAudioFileHeader> header = mediaHeaderReaders()->audioHeader(path, nullptr)) {
        record->setChannelCount(header->channelCount());
        record->setBitDepth(header->bitDepth());
        record->setSampleRate(header->sampleRate());
        record->setValueForKey(TCValue(header->duration()), TCKey("duration"));
    }
    return addFileRecord(record);
}
