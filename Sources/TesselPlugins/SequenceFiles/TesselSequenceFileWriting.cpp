/*
 * Turns an object or a text into bytes and passes them to one atomic write, and prepares strings
 * for use as listing lines and file names.
 */
#include "TesselPlugins/SequenceFiles/TesselSequenceFileWriting.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"

#include <TesselCore/TCFiles.h>
#include <TesselCore/TCPropertyList.h>

namespace {

bool writeBytes(const QString &path, const QByteArray &bytes, QString *reason)
{
    TesselError error;
    if (TCWriteFileAtomically(path, bytes, &error))
        return true;
    if (reason)
        *reason = error.message();
    return false;
}

} // namespace

bool TOWriteSequenceFile(const QString &path, const TesselObject &object, QString *reason)
{
    TesselError error;
    const QByteArray bytes = TCPropertyList::writeXML(TCValue(object.xmlDictionary()), &error);
    // Empty output marks a failed conversion; returning here leaves a file already at the path
    // untouched.
    if (bytes.isEmpty()) {
        if (reason)
            *reason = error.message();
        return false;
    }
    return writeBytes(path, bytes, reason);
}

bool TOWriteTextFile(const QString &path, const QString &text, QString *reason)
{
    return writeBytes(path, text.toUtf8(), reason);
}

QString TOListingLine(const TCValue &value)
{
    QString text = TesselValueText(value);
    // Each listed break is a single UTF-16 unit and is replaced in place, so the length stays the
    // same and CR LF becomes two blanks.
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if (u == u'\r' || u == u'\n' || u == u'\v' || u == u'\f' || u == 0x0085 || u == 0x2028 || u == 0x2029)
            c = QLatin1Char(' ');
    }
    return text;
}

QString TOSafeFileBaseName(const QString &name)
{
    QString safe = name;
    for (QChar &c : safe)
        if (c == QLatin1Char('/') || c == QChar(0))
            c = QLatin1Char('_');
    // Whole characters only: a surrogate pair is kept or dropped together.
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < safe.size()) {
        const bool pair = safe.at(i).isHighSurrogate() && i + 1 < safe.size() && safe.at(i + 1).isLowSurrogate();
        const qsizetype units = pair ? 2 : 1;
        const qsizetype length = QStringView(safe).mid(i, units).toUtf8().size();
        // The test comes before the character is taken: 66 three-byte characters make 198 bytes, a
        // 67th would make 201, so the cut falls after the 66th. A number and extension added by
        // the caller come on top.
        if (bytes + length > 200)
            break;
        bytes += length;
        i += units;
    }
    safe.truncate(i);
    return safe;
}
