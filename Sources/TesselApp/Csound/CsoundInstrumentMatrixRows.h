#pragma once

#include "TesselApp/Csound/CsoundInstrumentMapping.h"

#include <QtCore/QList>
#include <QtCore/QString>

/// The instrument matrix window's table: the numbered instruments, sorted by number (stable), and
/// the count of named ones, which are not listed.
struct CsoundInstrumentMatrixRow
{
    QString id;
    qint64 number = 0;
    friend bool operator==(const CsoundInstrumentMatrixRow &, const CsoundInstrumentMatrixRow &) = default;
};

namespace CsoundInstrumentMatrixRows {

QList<CsoundInstrumentMatrixRow> rows(const QList<CsoundInstrumentMapping> &instruments);
qsizetype namedCount(const QList<CsoundInstrumentMapping> &instruments);
/// "N named instrument(s) not listed: only numbers are decoded."; empty for none.
QString namedNote(qsizetype count);

} // namespace CsoundInstrumentMatrixRows
