/*
 * Adds the instruments declared in a patch's source to its p-field matrix and words the outcome
 * for the user. `run` reloads, parses and merges, then stores the result and logs missing
 * includes, while `merge` works on its arguments alone. Missing includes do not stop the merge:
 * what was parsed is still added, and the names are carried along for the summary and the alert.
 */
#include "TesselApp/Csound/CsoundInstrumentParse.h"

#include "TesselApp/Csound/CsoundDocumentPatch.h"

#include <QtCore/QSet>

CsoundInstrumentParse CsoundInstrumentParse::merge(
    const QList<CsoundInstrumentMapping> &existing, const CsoundOrchestraParser::IncludingResult &parsed)
{
    CsoundInstrumentParse result;
    result.instruments = existing;
    QSet<CsoundInstrumentID> known;
    for (const CsoundInstrumentMapping &mapping : existing)
        known.insert(mapping.instrument);
    // The set stays as it was: an instrument declared twice is added twice, as the parser lists it.
    for (const CsoundOrchestraParser::ParsedInstrument &instrument : parsed.instruments) {
        if (known.contains(instrument.instrument))
            continue;
        // The clamp keeps a negative field count from becoming a list size. A count of 3 gives
        // three empty keys, to be filled in later.
        result.instruments.append(CsoundInstrumentMapping{CsoundInstrumentMapping::newID(), instrument.instrument,
            QStringList(static_cast<qsizetype>(std::max<qint64>(instrument.fieldCount, 0)), QString())});
        ++result.added;
    }
    // Counts declarations, not distinct instruments: with 1 in the matrix and 1, 2, 2 declared,
    // found is 3 and added is 2.
    result.found = static_cast<qsizetype>(parsed.instruments.size());
    result.missingIncludes = parsed.missingIncludes;
    result.summary = summaryText(result.found, result.added, result.missingIncludes);
    return result;
}

CsoundInstrumentParse CsoundInstrumentParse::run(CsoundDocumentPatch &patch)
{
    // Has to come first, because the source, settings and instruments used below are all taken
    // from the patch after it.
    patch.reloadFromDisk();
    const CsoundOrchestraParser::IncludingResult parsed = CsoundOrchestraParser::parseInstruments(
        patch.source(), patch.patchFileURL().value_or(QString()), patch.settings().includeDirs);
    CsoundInstrumentParse result = merge(patch.instruments(), parsed);
    // Without new instruments the merged list equals the existing one, so the patch is not written
    // to.
    if (result.added > 0)
        patch.setInstruments(result.instruments);
    if (patch.log)
        for (const QString &name : std::as_const(result.missingIncludes))
            patch.log(logLine(name));
    return result;
}

QString CsoundInstrumentParse::summaryText(qsizetype found, qsizetype added, const QStringList &missingIncludes)
{
    QString text;
    if (found == 0) {
        text = QStringLiteral("No instr declarations found in the source.");
    } else {
        text = QStringLiteral("Found ") + QString::number(found) + QStringLiteral(" instrument")
            + (found == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" \u2014 added ") + QString::number(added)
            + QStringLiteral(" new");
        // Declarations that were not added are those the matrix already held; found 3 and added 2
        // reads "added 2 new, 1 already existed (left unchanged)."
        const qsizetype kept = found - added;
        text += kept >= 1
            ? QStringLiteral(", ") + QString::number(kept) + QStringLiteral(" already existed (left unchanged).")
            : QStringLiteral(".");
    }
    // Also follows the "No instr declarations" sentence, where a missing include may be the reason
    // nothing was found.
    if (!missingIncludes.isEmpty())
        text += QStringLiteral(" Not found: ") + missingIncludes.join(QStringLiteral(", ")) + u'.';
    return text;
}

QString CsoundInstrumentParse::logLine(const QString &missingInclude)
{
    return QStringLiteral("Tessel: Parse Instruments couldn't find the #include file \"") + missingInclude
        + QStringLiteral("\".");
}

// Expects at least one name, as an empty list would be worded as "0 #include files".
QString CsoundInstrumentParse::alertTitle(const QStringList &missingIncludes)
{
    if (missingIncludes.size() == 1)
        return QStringLiteral("An #include file can't be found");
    return QString::number(missingIncludes.size()) + QStringLiteral(" #include files can't be found");
}

QString CsoundInstrumentParse::alertMessage(const QStringList &missingIncludes)
{
    return missingIncludes.join(u'\n') + QStringLiteral("\n\nInstruments in ")
        + (missingIncludes.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"))
        + QStringLiteral(
            " are not in the P-Field Matrix. Add the folder with Add Search Path\u2026, or fix the #include line.");
}
