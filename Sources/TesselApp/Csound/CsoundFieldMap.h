#pragma once

#include "TesselApp/Csound/CsoundInstrumentMapping.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QStringList>

#include <optional>

/// Field maps carry p-field layouts between patches: the field map file (every instrument's number
/// and keys, no row ids) and one copied layout on the clipboard.
namespace CsoundFieldMap {

/// One instrument of a field map file.
struct Entry
{
    CsoundInstrumentID instrument;
    QStringList fieldMap;
    friend bool operator==(const Entry &, const Entry &) = default;
};

/// The clipboard type of a copied layout, a compact JSON array of strings.
inline constexpr char clipboardType[] = "application/x-tessel-pfield-map";
/// What is read back from the clipboard at most.
inline constexpr qsizetype maximumClipboardBytes = qsizetype(1) << 20;
/// What a field map file may hold at most.
inline constexpr qint64 maximumFileBytes = qint64(16) << 20;

/// {"instruments": [{"number": …, "fieldMap": […]}]}, compact, members unsorted, "/" as "\/".
QByteArray fileBytes(const QList<CsoundInstrumentMapping> &instruments);
/// The entries of a field map file in file order; none when any member is missing or of the wrong
/// kind, or a "number" is neither an integer nor a text naming an instrument. Unknown members are ignored.
std::optional<QList<Entry>> entries(const QByteArray &json);

/// The clipboard's JSON for one layout.
QByteArray clipboardJSON(const QStringList &keys);
/// The clipboard's plain text for one layout: the keys joined by tabs.
QString clipboardText(const QStringList &keys);
/// The layout of clipboard JSON; none for anything that is not an array of strings (or too long).
std::optional<QStringList> clipboardKeys(const QByteArray &json);

/// "<patch name> Field Map.json".
QString proposedFileName(const QString &patchName);
/// "Exported N instrument(s)."
QString exportSummary(qsizetype count);
/// "Imported N new instrument(s)" then "." or ", M already existed (left unchanged)."
QString importSummary(qsizetype added, qsizetype skipped);
QString importFailure();

} // namespace CsoundFieldMap
