/*
 * Converts p-field matrix rows between memory and value trees, and reads and writes them as JSON
 * files. The session record and the matrix file share one row reader and differ in a single flag,
 * which says whether a row must carry an "id". Reading is all or nothing: one bad row rejects the
 * whole list. Writing encodes the whole tree before the path is touched.
 */
#include "TesselApp/Csound/CsoundInstrumentMapping.h"

#include "TesselApp/Csound/CsoundSideFileJSON.h"

#include <TesselCore/TCFiles.h>

#include <QtCore/QUuid>

namespace {

/// An integer unchanged, a text by `fromText`; a real (also a whole one written with a point) fails.
std::optional<CsoundInstrumentID> instrumentFromValue(const TCValue &value)
{
    if (value.isInteger() && !value.isUnsignedInteger())
        return CsoundInstrumentID::number(value.integerValue());
    if (value.isText())
        return CsoundInstrumentID::fromText(value.textView());
    return std::nullopt;
}

// Members are looked up by name, so unknown ones are ignored. An "id" that is present must be text
// even where it is optional, and its content is taken as it stands, neither checked as a UUID nor
// upper-cased.
std::optional<CsoundInstrumentMapping> rowFromValue(const TCValue &value, bool idRequired)
{
    if (!value.isDictionary())
        return std::nullopt;
    const TCDictionary &row = value.dictionary();
    CsoundInstrumentMapping mapping;
    const TCValue *id = row.find(u"id");
    if (id != nullptr && !id->isText())
        return std::nullopt;
    if (id == nullptr && idRequired)
        return std::nullopt;
    // A row without an id gets a fresh one on each read, so two reads of the same file give rows
    // that do not compare equal.
    mapping.id = id != nullptr ? id->text() : CsoundInstrumentMapping::newID();
    const TCValue *number = row.find(u"number");
    if (number == nullptr)
        return std::nullopt;
    const std::optional<CsoundInstrumentID> instrument = instrumentFromValue(*number);
    if (!instrument)
        return std::nullopt;
    mapping.instrument = *instrument;
    const TCValue *fieldMap = row.find(u"fieldMap");
    if (fieldMap == nullptr || !fieldMap->isArray())
        return std::nullopt;
    // Order matters, as the first key fills p4, the second p5; an empty array is a valid layout
    // without keys.
    for (const TCValue &key : fieldMap->array()) {
        if (!key.isText())
            return std::nullopt;
        mapping.fieldMap.append(key.text());
    }
    return mapping;
}

// An empty array gives an empty list, which is distinct from none. Rows are read independently, so
// repeated ids or instruments are kept as they come.
std::optional<QList<CsoundInstrumentMapping>> rowsFromValue(const TCValue &value, bool idRequired)
{
    if (!value.isArray())
        return std::nullopt;
    QList<CsoundInstrumentMapping> mappings;
    mappings.reserve(value.array().size());
    for (const TCValue &row : value.array()) {
        std::optional<CsoundInstrumentMapping> mapping = rowFromValue(row, idRequired);
        if (!mapping)
            return std::nullopt;
        mappings.append(std::move(*mapping));
    }
    return mappings;
}

} // namespace

QString CsoundInstrumentMapping::newID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

std::optional<CsoundInstrumentMapping> CsoundInstrumentMapping::fromValue(const TCValue &value)
{
    return rowFromValue(value, true);
}

std::optional<QList<CsoundInstrumentMapping>> CsoundInstrumentMapping::listFromValue(const TCValue &value)
{
    return rowsFromValue(value, true);
}

TCValue CsoundInstrumentMapping::toValue() const
{
    TCArray keys;
    for (const QString &key : fieldMap)
        keys.append(TCValue(key));
    // The id is written even though a matrix file may lack it: `fromValue` rejects a row without
    // one.
    return TCValue(TCDictionary{{TCKey("fieldMap"), TCValue(std::move(keys))}, {TCKey("id"), TCValue(id)},
        {TCKey("number"), instrument.toValue()}});
}

TCArray CsoundInstrumentMapping::listValue(const QList<CsoundInstrumentMapping> &mappings)
{
    TCArray array;
    for (const CsoundInstrumentMapping &mapping : mappings)
        array.append(mapping.toValue());
    return array;
}

namespace CsoundMatrixFile {

std::optional<QList<CsoundInstrumentMapping>> mappings(const TCValue &file)
{
    if (!file.isDictionary())
        return std::nullopt;
    const TCValue *instruments = file.dictionary().find(u"instruments");
    if (instruments == nullptr)
        return std::nullopt;
    return rowsFromValue(*instruments, false);
}

std::optional<QList<CsoundInstrumentMapping>> mappings(const QByteArray &json)
{
    const std::optional<TCValue> file = CsoundSideFileJSON::read(json);
    if (!file)
        return std::nullopt;
    return mappings(*file);
}

TCValue value(const QList<CsoundInstrumentMapping> &mappings)
{
    return TCValue(TCDictionary{{TCKey("instruments"), TCValue(CsoundInstrumentMapping::listValue(mappings))}});
}

bool write(const QList<CsoundInstrumentMapping> &mappings, const QString &path, TesselError *error)
{
    QString fault;
    const std::optional<QByteArray> bytes = CsoundSideFileJSON::write(value(mappings), &fault);
    // On an encoding failure the fault text goes to `error` and the function returns before any
    // write, so a file already at `path` is left alone.
    if (!bytes) {
        TesselError::set(error, TCFileErrorDomain(), 0, fault);
        return false;
    }
    return TCWriteFileAtomically(path, *bytes, error);
}

} // namespace CsoundMatrixFile
