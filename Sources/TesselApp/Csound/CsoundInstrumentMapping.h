#pragma once

#include "TesselPlayback/CsoundInstrumentID.h"

#include <TesselCore/TCValue.h>
#include <TesselCore/TesselError.h>

#include <QtCore/QList>
#include <QtCore/QStringList>

#include <optional>

/// One row of the p-field matrix: the keys whose values fill p4, p5, … of an instrument's events.
struct CsoundInstrumentMapping
{
    /// Upper-case UUID text, the row's identity in the editors.
    QString id;
    CsoundInstrumentID instrument = CsoundInstrumentID::number(1);
    QStringList fieldMap;

    /// A new upper-case UUID text.
    static QString newID();
    /// The session record's form; "id" is required there.
    static std::optional<CsoundInstrumentMapping> fromValue(const TCValue &value);
    static std::optional<QList<CsoundInstrumentMapping>> listFromValue(const TCValue &value);
    /// {"fieldMap", "id", "number"}.
    TCValue toValue() const;
    static TCArray listValue(const QList<CsoundInstrumentMapping> &mappings);

    friend bool operator==(const CsoundInstrumentMapping &, const CsoundInstrumentMapping &) = default;
};

/// The p-field matrix file: {"instruments": [rows]}, a row's "id" optional.
namespace CsoundMatrixFile {

/// The rows of a decoded file as mappings, a new identity for a row without one; none when the
/// file is not one ("instruments" missing, a row without "number" or "fieldMap", a "number" that is
/// neither an integer nor an instrument text).
std::optional<QList<CsoundInstrumentMapping>> mappings(const TCValue &file);
std::optional<QList<CsoundInstrumentMapping>> mappings(const QByteArray &json);
TCValue value(const QList<CsoundInstrumentMapping> &mappings);
/// Writes the file at `path` atomically.
bool write(const QList<CsoundInstrumentMapping> &mappings, const QString &path, TesselError *error = nullptr);

} // namespace CsoundMatrixFile
