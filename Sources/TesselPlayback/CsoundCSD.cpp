/*
 * Finds the instruments section of a .csd text by searching for its tags, and writes new documents
 * section by section. Reading and replacing share one range lookup, so they agree on where the
 * section lies, and both answer none when it is not found.
 */
#include "TesselPlayback/CsoundCSD.h"

#include <QtCore/QFileInfo>

namespace CsoundCSD {

namespace {

// Puts both tags on lines of their own, adding a break only where the body lacks one: "i 1 0 1"
// gains two, "\ni 1 0 1\n" none.
void appendSection(QString &out, QLatin1StringView name, const QString &body)
{
    out += QLatin1Char('<') + name + QLatin1Char('>');
    if (body.isEmpty()) {
        out += QLatin1Char('\n');
    } else {
        if (!body.startsWith(u'\n'))
            out += QLatin1Char('\n');
        out += body;
        // A CR LF pair at the end is one line break of its own, not a closing line feed.
        if (!body.endsWith(u'\n') || body.endsWith(QLatin1StringView("\r\n")))
            out += QLatin1Char('\n');
    }
    out += QLatin1StringView("</") + name + QLatin1StringView(">\n");
}

} // namespace

bool isCSD(const QString &fileLocation)
{
    return QFileInfo(fileLocation).suffix().toLower() == QLatin1StringView(fileExtension);
}

std::optional<std::pair<qsizetype, qsizetype>> instrumentsRange(const QString &csd)
{
    static const QLatin1StringView open("<CsInstruments>");
    static const QLatin1StringView close("</CsInstruments>");
    const qsizetype start = csd.indexOf(open, 0, Qt::CaseInsensitive);
    if (start < 0)
        return std::nullopt;
    const qsizetype bodyStart = start + open.size();
    // Searching from the body on skips a stray closing tag further up, which would otherwise give
    // `instruments` a negative length. The end is exclusive, and equal offsets mean an empty
    // section, not a missing one.
    const qsizetype end = csd.indexOf(close, bodyStart, Qt::CaseInsensitive);
    if (end < 0)
        return std::nullopt;
    return std::pair{bodyStart, end};
}

std::optional<QString> instruments(const QString &csd)
{
    const auto range = instrumentsRange(csd);
    if (!range)
        return std::nullopt;
    return csd.sliced(range->first, range->second - range->first);
}

std::optional<QString> replacingInstruments(const QString &csd, const QString &instruments)
{
    const auto range = instrumentsRange(csd);
    if (!range)
        return std::nullopt;
    // The new text goes in as it is, so it must bring its own line breaks.
    return csd.first(range->first) + instruments + csd.sliced(range->second);
}

QString document(const QString &options, const QString &orchestra, const QString &score)
{
    QString out = QStringLiteral("<CsoundSynthesizer>\n");
    appendSection(out, QLatin1StringView("CsOptions"), options);
    appendSection(out, QLatin1StringView("CsInstruments"), orchestra);
    appendSection(out, QLatin1StringView("CsScore"), score);
    out += QLatin1StringView("</CsoundSynthesizer>\n");
    return out;
}

} // namespace CsoundCSD
