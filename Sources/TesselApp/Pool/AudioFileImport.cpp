#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Pool/MediaHeaderReaders.h"

#include <TesselCore/ObjectModel/DataFile.h>

#include <QtCore/QFileInfo>

QString DocumentPool::importAudioFile(const QString &path)
{
    TesselError error;
    const std::shared_ptr<const TesselAudioFileHeader> header = mediaHeaderReaders()->audioHeader(path, &error);
    if (!header) {
        // The reader names the file itself; the alert names it once, in front.
        const QString prefix = QFileInfo(path).fileName() + QStringLiteral(": ");
        QString reason = error.message();
        if (reason.startsWith(prefix))
            reason.remove(0, prefix.size());
        // The alert ends its own sentence.
        while (reason.endsWith(u'.'))
            reason.chop(1);
        if (reason.isEmpty())
            reason = QStringLiteral("its header cannot be read");
        m_document.notices().setErrorMessage(importFailureMessage(path, reason));
        return {};
    }
    const std::shared_ptr<AudioFile> record = TesselObject::make<AudioFile>();
    record->setValueForKey(TCValue(QFileInfo(path).fileName()), TCKey("name"));
    record->setFilePath(path);
    record->setChannelCount(header->channelCount());
    record->setBitDepth(header->bitDepth());
    record->setSampleRate(header->sampleRate());
    record->setValueForKey(TCValue(header->duration()), TCKey("duration"));
    return addFileRecord(record);
}
