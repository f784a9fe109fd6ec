/*
 * Converts instrument field maps to and from JSON, for files and for the clipboard, and words the
 * messages shown around import and export. A file is an object whose "instruments" array holds
 * rows with "number" and "fieldMap"; the clipboard form is just one bare array of keys. Both
 * readers share keysFromValue and reject the whole input on the first malformed part, so a caller
 * never receives half a map.
 */
#include "TesselApp/Csound/CsoundFieldMap.h"

#include "TesselApp/Csound/CsoundSideFileJSON.h"

namespace CsoundFieldMap {

namespace {

// Only a count of 1 stays singular: 1 gives "1 instrument", 0 gives "0 instruments".
QString plural(qsizetype count, const QString &word)
{
    return QString::number(count) + u' ' + word + (count == 1 ? QString() : QStringLiteral("s"));
}

TCArray keyArray(const QStringList &keys)
{
    TCArray array;
    array.reserve(keys.size());
    for (const QString &key : keys)
        array.append(TCValue(key));
    return array;
}

// Accepts null so that the result of a dictionary lookup can be passed straight in. An empty array
// is a valid, empty list, distinct from the nullopt given for a missing value, a non-array or any
// entry that is not text.
std::optional<QStringList> keysFromValue(const TCValue *value)
{
    if (value == nullptr || !value->isArray())
        return std::nullopt;
    QStringList keys;
    keys.reserve(value->array().size());
    for (const TCValue &key : value->array()) {
        if (!key.isText())
            return std::nullopt;
        keys.append(key.text());
    }
    return keys;
}

} // namespace

// Rows keep the order of the list, and the names written here must match the ones that entries
// looks up.
QByteArray fileBytes(const QList<CsoundInstrumentMapping> &instruments)
{
    TCArray rows;
    rows.reserve(instruments.size());
    for (const CsoundInstrumentMapping &mapping : instruments) {
        TCDictionary row;
        row.insert(QStringLiteral("number"), mapping.instrument.toValue());
        row.insert(QStringLiteral("fieldMap"), TCValue(keyArray(mapping.fieldMap)));
        rows.append(TCValue(std::move(row)));
    }
    TCDictionary file;
    file.insert(QStringLiteral("instruments"), TCValue(std::move(rows)));
    // Texts, integers and containers only: the writer has a form for all of them.
    return CsoundSideFileJSON::writeCompact(TCValue(std::move(file))).value_or(QByteArray());
}

// Reads what fileBytes writes. Further names in a row are ignored, and repeated instrument numbers
// come back as separate entries, so merging them is left to the caller.
std::optional<QList<Entry>> entries(const QByteArray &json)
{
    const std::optional<TCValue> value = CsoundSideFileJSON::read(json);
    if (!value || !value->isDictionary())
        return std::nullopt;
    const TCValue *rows = value->dictionary().find(u"instruments");
    if (rows == nullptr || !rows->isArray())
        return std::nullopt;
    QList<Entry> result;
    result.reserve(rows->array().size());
    for (const TCValue &row : rows->array()) {
        if (!row.isDictionary())
            return std::nullopt;
        const TCValue *number = row.dictionary().find(u"number");
        if (number == nullptr)
            return std::nullopt;
        const std::optional<CsoundInstrumentID> instrument = CsoundInstrumentID::fromValue(*number);
        std::optional<QStringList> keys = keysFromValue(row.dictionary().find(u"fieldMap"));
        // A missing "fieldMap" ends up here too, because the failed lookup passes null to
        // keysFromValue.
        if (!instrument || !keys)
            return std::nullopt;
        result.append(Entry{*instrument, std::move(*keys)});
    }
    return result;
}

QByteArray clipboardJSON(const QStringList &keys)
{
    return CsoundSideFileJSON::writeCompact(TCValue(keyArray(keys))).value_or(QByteArray());
}

// Tabs stand between keys only, so three keys give two tabs and an empty list gives an empty text.
QString clipboardText(const QStringList &keys)
{
    return keys.join(u'\t');
}

// Counterpart of clipboardJSON. The size is checked before parsing, so oversized clipboard data
// costs no parse.
std::optional<QStringList> clipboardKeys(const QByteArray &json)
{
    if (json.size() > maximumClipboardBytes)
        return std::nullopt;
    const std::optional<TCValue> value = CsoundSideFileJSON::read(json);
    if (!value)
        return std::nullopt;
    return keysFromValue(&*value);
}

QString proposedFileName(const QString &patchName)
{
    return patchName + QStringLiteral(" Field Map.json");
}

QString exportSummary(qsizetype count)
{
    return QStringLiteral("Exported ") + plural(count, QStringLiteral("instrument")) + u'.';
}

// With 1 added and 2 skipped the text is "Imported 1 new instrument, 2 already existed (left
// unchanged)."; with 3 and 0 it is "Imported 3 new instruments."
QString importSummary(qsizetype added, qsizetype skipped)
{
    QString text = QStringLiteral("Imported ") + plural(added, QStringLiteral("new instrument"));
    if (skipped == 0)
        return text + u'.';
    return text + QStringLiteral(", ") + QString::number(skipped)
        + QStringLiteral(" already existed (left unchanged).");
}

QString importFailure()
{
    return QStringLiteral("Import failed \u2014 not a valid exported field map file.");
}

} // namespace CsoundFieldMap
