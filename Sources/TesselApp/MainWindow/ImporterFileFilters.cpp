/*
 * Builds the name filters of a file panel for each importer. Audio, video and text patterns are
 * gathered from the system's MIME database and sorted by the importer a dropped file would go to,
 * so panel and drop agree; the others start from fixed patterns or named MIME types.
 */
#include "TesselApp/MainWindow/ImporterFileFilters.h"

#include "TesselApp/Document/TesselContentTypes.h"
#include "TesselApp/Pool/PoolFileDropKind.h"

#include <QtCore/QMimeDatabase>
#include <QtCore/QSet>

#include <algorithm>

namespace {

using Kind = PoolFileDropKind::Kind;

/// Every extension the MIME database knows whose drop goes to that importer, as "*.ext".
QStringList patternsOfKind(Kind kind)
{
    // Several MIME types can share a suffix, and the set keeps each once. Its order is arbitrary,
    // hence the sort below. A compound suffix such as "tar.gz" is passed over.
    QSet<QString> patterns;
    const QMimeDatabase database;
    for (const QMimeType &type : database.allMimeTypes())
        for (const QString &suffix : type.suffixes())
            if (!suffix.contains(u'.') && PoolFileDropKind::kindForExtension(suffix.toLower()) == kind)
                patterns.insert(QStringLiteral("*.") + suffix.toLower());
    QStringList sorted(patterns.begin(), patterns.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// Keeps the order in which the types list their globs, dropping repeats. A name the database does
// not know gives an invalid type without globs and so adds nothing.
QStringList patternsOfTypes(const QStringList &mimeTypes)
{
    const QMimeDatabase database;
    QStringList patterns;
    for (const QString &name : mimeTypes)
        for (const QString &glob : database.mimeTypeForName(name).globPatterns())
            if (!patterns.contains(glob))
                patterns.append(glob);
    return patterns;
}

// Makes the form Qt's file dialogs parse, such as "MIDI files (*.mid *.midi)".
QString filter(const QString &label, const QStringList &patterns)
{
    return label + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

} // namespace

QStringList ImporterFileFilters::filters(Importer importer)
{
    switch (importer) {
    case Importer::audio:
        return {filter(QStringLiteral("Audio files"), patternsOfKind(Kind::audio))};
    case Importer::video:
        return {filter(QStringLiteral("Movies"), patternsOfKind(Kind::video))};
    case Importer::midi:
        return {filter(QStringLiteral("MIDI files"), {QStringLiteral("*.mid"), QStringLiteral("*.midi")})};
    case Importer::musicXML: {
        QStringList patterns = patternsOfTypes(TesselContentTypes::musicXMLOpenTypes());
        // The database may lack these two on some systems; they are added only when missing, so
        // neither appears twice.
        for (const char *extra : {"*.musicxml", "*.mxl"})
            if (!patterns.contains(QLatin1StringView(extra)))
                patterns.append(QLatin1StringView(extra));
        return {filter(QStringLiteral("MusicXML files"), patterns)};
    }
    case Importer::sequence:
        return {filter(QStringLiteral("Sequence files"),
            {QStringLiteral("*.xml"), QString::fromLatin1(TesselContentTypes::tesselDocument.glob)})};
    case Importer::fft:
        return {filter(QStringLiteral("FFT files"), {QString::fromLatin1(TesselContentTypes::tesselFFTFile.glob)})};
    case Importer::text:
        return {filter(QStringLiteral("Text files"), patternsOfKind(Kind::text))};
    // No filter is given for data, so the list stays empty.
    case Importer::data:
        return {};
    }
    return {};
}
