/*
 * Defines the error domain names and the reachability check, which takes an empty message from
 * TCUnreachableFileMessage as success and passes on any other as the error text.
 */
#include "TesselAudioIOError.h"

#include <TesselCore/TCFiles.h>

const char TesselAudioIOErrorDomain[] = "TesselAudioIOErrorDomain";
const char TesselAudioReaderErrorDomain[] = "TesselAudioReaderErrorDomain";

bool TesselAudioCheckReachable(const QString &path, TesselError *error)
{
    const QString unreachable = TCUnreachableFileMessage(path);
    if (unreachable.isEmpty())
        return true;
    TesselError::set(error, QString::fromLatin1(TesselAudioIOErrorDomain), TesselAudioIOErrorNotReachable, unreachable);
    return false;
}
