#pragma once

#include "TesselApp/Csound/CsoundInstrumentMapping.h"

#include "TesselPlayback/CsoundOrchestraParser.h"

#include <QtCore/QStringList>

class CsoundDocumentPatch;

/// Parse Instruments from Source: the instruments the orchestra declares are added to the p-field
/// matrix when it lacks them; a mapping already there is never changed, removed or moved.
struct CsoundInstrumentParse
{
    /// The existing mappings in their order, then one per new instrument (empty keys, one per p-field read).
    QList<CsoundInstrumentMapping> instruments;
    qsizetype found = 0;
    qsizetype added = 0;
    QStringList missingIncludes;
    QString summary;

    /// The merge of a parse result into `existing`; pure.
    static CsoundInstrumentParse merge(
        const QList<CsoundInstrumentMapping> &existing, const CsoundOrchestraParser::IncludingResult &parsed);
    /// Reloads the patch, parses its source with the stored include folders, writes the instruments
    /// once when some are new, and logs each missing include.
    static CsoundInstrumentParse run(CsoundDocumentPatch &patch);

    static QString summaryText(qsizetype found, qsizetype added, const QStringList &missingIncludes);
    static QString logLine(const QString &missingInclude);
    static QString alertTitle(const QStringList &missingIncludes);
    static QString alertMessage(const QStringList &missingIncludes);
};
