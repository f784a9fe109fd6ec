#include "TesselAudioIOError.h"

#include <QtCore/QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

const char TesselAudioIOErrorDomain[] = "TesselAudioIOErrorDomain";
const char TesselAudioReaderErrorDomain[] = "TesselAudioReaderErrorDomain";

bool TesselAudioCheckReachable(const QString &path, TesselError *error)
{
    struct stat status;
    const QByteArray encoded = QFile::encodeName(path);
    if (!encoded.isEmpty() && ::stat(encoded.constData(), &status) == 0)
        return true;
    const int code = encoded.isEmpty() ? ENOENT : errno;
    char buffer[256];
    const char *text = strerror_r(code, buffer, sizeof buffer);
    QString reason = QString::fromLocal8Bit(text);
    if (reason.isEmpty())
        reason = QStringLiteral("unknown reason");
    TesselError::set(error, QString::fromLatin1(TesselAudioIOErrorDomain), TesselAudioIOErrorNotReachable,
        QStringLiteral("file not reachable (is the volume it's on connected?) \u2014 %1").arg(reason));
    return false;
}
