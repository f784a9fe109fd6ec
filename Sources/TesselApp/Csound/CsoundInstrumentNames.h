#pragma once

#include <TesselCore/TCValue.h>
#include <TesselCore/TesselError.h>

#include <QtCore/QStringList>

#include <optional>

/// The display names of the ten instrument classes and the five instrument categories, indexed
/// by raw value. Values from the defaults or from reading always hold ten and five non-blank names.
struct CsoundInstrumentNames
{
    QStringList classes;
    QStringList categories;

    /// The built-in names.
    static const CsoundInstrumentNames &defaults();
    /// Former built-in names, replaced on reading by the current default of their position.
    static const QStringList &retiredDefaults();
    /// `read` trimmed, completed and cut to the length of `defaults`, position by position.
    static QStringList fitted(const QStringList &read, const QStringList &defaults);

    /// The JSON form {"classes": [...], "categories": [...]}, fitted; none for a value that is no
    /// object, a member that is neither an array nor null, or an element that is not a string.
    static std::optional<CsoundInstrumentNames> fromValue(const TCValue &value);
    static std::optional<CsoundInstrumentNames> fromJSON(const QByteArray &bytes);
    /// Both lists as they stand, not fitted.
    TCValue toValue() const;
    /// Replaces the names file at `path` atomically; on failure the file stays as it was.
    bool write(const QString &path, TesselError *error = nullptr) const;

    friend bool operator==(const CsoundInstrumentNames &, const CsoundInstrumentNames &) = default;
};
