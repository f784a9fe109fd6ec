/*
 * Defines the error domain names and turns an unreachable file's message into an error; an empty
 * message means reachable and leaves the error untouched.
 */
#include "TesselVideoIOError.h"

#include <TesselCore/TCFiles.h>

const char TesselVideoIOErrorDomain[] = "TesselVideoIOErrorDomain";
const char TesselVideoDecodeErrorDomain[] = "TesselVideoDecodeErrorDomain";

bool TesselVideoCheckReachable(const QString &path, TesselError *error)
{
    const QString unreachable = TCUnreachableFileMessage(path);
    if (unreachable.isEmpty())
        return true;
    TesselError::set(error, QString::fromLatin1(TesselVideoIOErrorDomain), TesselVideoIOErrorNotReachable, unreachable);
    return false;
}
