/*
 * Picks the numbered instruments out of the matrix in sorted order, and counts and words the note
 * on the named ones left out.
 */
#include "TesselApp/Csound/CsoundInstrumentMatrixRows.h"

#include <algorithm>

namespace CsoundInstrumentMatrixRows {

QList<CsoundInstrumentMatrixRow> rows(const QList<CsoundInstrumentMapping> &instruments)
{
    QList<CsoundInstrumentMatrixRow> result;
    for (const CsoundInstrumentMapping &mapping : instruments)
        if (mapping.instrument.isNumber())
            result.append({mapping.id, mapping.instrument.numberValue()});
    // Several rows may hold the same number, and stability keeps them in matrix order: 5 (first),
    // 2, 5 (second) is listed as 2, 5 (first), 5 (second).
    std::stable_sort(result.begin(), result.end(),
        [](const CsoundInstrumentMatrixRow &a, const CsoundInstrumentMatrixRow &b) { return a.number < b.number; });
    return result;
}

qsizetype namedCount(const QList<CsoundInstrumentMapping> &instruments)
{
    return std::count_if(instruments.begin(), instruments.end(),
        [](const CsoundInstrumentMapping &mapping) { return !mapping.instrument.isNumber(); });
}

QString namedNote(qsizetype count)
{
    if (count < 1)
        return {};
    return QString::number(count) + QStringLiteral(" named instrument") + (count == 1 ? QString() : QStringLiteral("s"))
        + QStringLiteral(" not listed: only numbers are decoded.");
}

} // namespace CsoundInstrumentMatrixRows
