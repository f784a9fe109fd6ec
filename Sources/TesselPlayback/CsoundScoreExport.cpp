/*
 * Builds the text of a Csound score or of a whole CSD document for export. The score is the
 * preamble, the generated score and the event rows in order of start, closed by an end statement.
 * The document puts a finished score beside the orchestra, whose includes are either flattened
 * into it or kept and found through folder options.
 */
#include "TesselPlayback/CsoundCSD.h"
#include "TesselPlayback/CsoundExport.h"

#include <QtCore/QFileInfo>

#include <algorithm>

namespace {

/// A lone line feed at the end; a final CR LF does not count.
bool endsWithNewline(const QString &text)
{
    return text.endsWith(u'\n') && !text.endsWith(QStringLiteral("\r\n"));
}

bool holdsSomething(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return !c.isSpace(); });
}

} // namespace

namespace CsoundExport {

QString rawValue(Format format)
{
    return format == Format::score ? QStringLiteral("sco") : QStringLiteral("csd");
}

QString rowNumber(double value)
{
    // Six significant digits without trailing zeros: 12.3456789 becomes 12.3457 and 2.0 becomes 2.
    return QString::asprintf("%.6g", value);
}

QString score(const QString &preamble, const Generated &generated, std::vector<ScoreRow> rows)
{
    QString text;
    for (const QString &block : {withoutEndStatements(preamble), generated.score}) {
        if (!holdsSomething(block))
            continue;
        text += block;
        // Leaves an empty line after the block: text ending in a lone line feed gets one more,
        // text without one gets two.
        text += endsWithNewline(block) ? QStringLiteral("\n") : QStringLiteral("\n\n");
    }
    // Stable, so rows with equal starts keep the order they came in.
    std::stable_sort(rows.begin(), rows.end(), [](const ScoreRow &a, const ScoreRow &b) { return a.start < b.start; });
    QStringList lines;
    for (const ScoreRow &row : rows)
        lines.append(row.line);
    text += lines.join(u'\n');
    text += QStringLiteral("\ne\n");
    return text;
}

QString csd(const QString &orchestra, const std::optional<QString> &fileURL, const QStringList &includeDirs,
    bool keepIncludes, const QString &score, const Generated &generated)
{
    // Flattened even when the includes are kept, because this is what finds missing ones; they
    // stop the export either way.
    const Flattened flattened = flattenIncludes(orchestra, fileURL.value_or(QString()), includeDirs);
    if (!flattened.missing.isEmpty())
        throw MissingIncludes{flattened.missing};
    QString instruments = keepIncludes ? orchestra : flattened.text;
    if (!generated.orchestra.isEmpty()) {
        instruments += endsWithNewline(instruments) ? QStringLiteral("\n") : QStringLiteral("\n\n");
        instruments += generated.orchestra;
    }
    QStringList options;
    if (keepIncludes) {
        QStringList folders;
        if (fileURL)
            folders.append(QFileInfo(*fileURL).absolutePath());
        folders += includeDirs;
        for (const QString &folder : folders)
            if (!folder.isEmpty())
                options.append(QStringLiteral("--env:INCDIR+=") + folder);
    }
    return CsoundCSD::document(options.join(u'\n'), instruments, score);
}

} // namespace CsoundExport
