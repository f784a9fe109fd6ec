/*
 * Builds the accepted types from a fixed one and a lookup by extension.
 */
#include "TesselApp/Document/TesselContentTypes.h"

#include <QtCore/QMimeDatabase>

QStringList TesselContentTypes::musicXMLOpenTypes()
{
    QStringList types{QStringLiteral("application/xml")};
    const QMimeType musicXML
        = QMimeDatabase().mimeTypeForFile(QStringLiteral("score.musicxml"), QMimeDatabase::MatchExtension);
    // An unknown extension gives the default type, application/octet-stream, which would admit
    // nearly any file.
    if (musicXML.isValid() && !musicXML.isDefault() && !types.contains(musicXML.name()))
        types.append(musicXML.name());
    return types;
}
