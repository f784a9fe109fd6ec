/*
 * Imports an audio file into the pool in two stages: one reads the header into a PoolFileRead, the
 * other turns that result into either an AudioFile record or an error notice. The second stage
 * works only from the read it is given, so it does not open the file itself. A missing header ends
 * the import with an empty string, before any record is made.
 */
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Pool/MediaHeaderReaders.h"
#include "TesselApp/Pool/PoolFileRead.h"

#include <TesselCore/ObjectModel/DataFile.h>

#include <QtCore/QFileInfo>

QString DocumentPool::importAudioFile(const QString &path)
{
    PoolFileRead read(path);
    read.audioHeader = mediaHeaderReaders()->audioHeader(path, &read.error);
    return takeInAudioFile(read);
}

QString DocumentPool::takeInAudioFile(const PoolFileRead &read)
{
    const QString &path = read.path;
    const std::shared_ptr<const TesselAudioFileHeader> &header = read.audioHeader;
    if (!header) {
        // The reader names the file itself; the alert names it once, in front.
        const QString prefix = QFileInfo(path).fileName() + QStringLiteral(": ");
        QString reason = read.error.message();
        // The prefix is cut only when it leads the text: for kick.wav, "kick.wav: no data chunk."
        // becomes "no data chunk" once the stops are gone too.
        if (reason.startsWith(prefix))
            reason.remove(0, prefix.size());
        // The alert ends its own sentence.
        while (reason.endsWith(u'.'))
            reason.chop(1);
        // Tested after the trimming, since a message of just the prefix or full stops is empty
        // only by now.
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
    if (const std::optional<double> promised = header->promisedDuration()) {
        // Seconds as soxi shows them, and never a nonzero length shown as none.
        const auto seconds = [](double value) {
            // A length of 0.0042 is given as "0.0042", where two fixed decimals would print
            // "0.00"; 1.5 is given as "1.50".
            return value > 0 && value < 0.005 ? QString::number(value, 'g', 2) : QString::number(value, 'f', 2);
        };
        // The arg call binds to the last literal alone, so a file name that contains "%1" is left
        // as it is.
        m_document.notices().setFunctionNotice(QStringLiteral("\"") + QFileInfo(path).fileName()
            + QStringLiteral("\" is cut short: its header gives %1 s, but only %2 s of sound are there, which the "
                             "pool takes in.")
                  .arg(seconds(*promised), seconds(header->duration())));
    }
    return addFileRecord(record);
}
