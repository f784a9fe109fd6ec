#include "VideoFrameCacheFileError.h"

#include <TesselCore/TCFiles.h>

#include <cstring>

namespace VideoFrameCacheFileError {

QString errnoText(int code)
{
    char buffer[256];
    // GNU strerror_r answers a pointer that may or may not be the buffer.
    const char *text = strerror_r(code, buffer, sizeof buffer);
    return QString::fromLocal8Bit(text);
}

void set(TesselError *error, int code, const QString &action, const QString &path)
{
    TesselError::set(
        error, TCFileErrorDomain(), code, QStringLiteral("%1 \u201c%2\u201d: %3.").arg(action, path, errnoText(code)));
}

} // namespace VideoFrameCacheFileError
