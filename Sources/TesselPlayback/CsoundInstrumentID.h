#pragma once

#include <TesselCore/TCValue.h>

#include <QtCore/QString>

#include <compare>
#include <optional>

/// A Csound instrument, by number or by name. Stored as a bare integer or text; every number sorts
/// before every name, names in the file browser's order.
class CsoundInstrumentID
{
public:
    static CsoundInstrumentID number(qint64 number) { return CsoundInstrumentID(number); }
    static CsoundInstrumentID name(const QString &name) { return CsoundInstrumentID(name); }

    /// From user text: a whole, finite, positive number (as strtod reads the trimmed text) gives a
    /// number; otherwise, after one leading "+", a valid name gives a name.
    static std::optional<CsoundInstrumentID> fromText(QStringView text);
    /// From an event or inspector value: a finite positive number, truncated; text by `fromText`.
    static std::optional<CsoundInstrumentID> fromParameterValue(const TCValue &value);
    /// The stored form: an integer as it is, text by `fromText`. `error` gets
    /// "Not a Csound instrument: <text>" when a text is no identifier.
    static std::optional<CsoundInstrumentID> fromValue(const TCValue &value, QString *error = nullptr);
    /// The stored form, also the value written under "csoundInstrument".
    TCValue toValue() const;
    TCValue parameterValue() const { return toValue(); }

    /// ASCII letters, digits and underscores, not starting with a digit.
    static bool isValidName(QStringView text);

    bool isNumber() const { return !m_isName; }
    qint64 numberValue() const { return m_number; }
    QString nameValue() const { return m_name; }
    QString description() const;
    /// p1 of a score row: the number, or the name in double quotation marks.
    QString scoreField() const;

    friend bool operator==(const CsoundInstrumentID &a, const CsoundInstrumentID &b)
    {
        return a.m_isName == b.m_isName && a.m_number == b.m_number && a.m_name == b.m_name;
    }
    friend std::weak_ordering operator<=>(const CsoundInstrumentID &a, const CsoundInstrumentID &b);

private:
    explicit CsoundInstrumentID(qint64 number)
        : m_number(number)
    { }
    explicit CsoundInstrumentID(const QString &name)
        : m_name(name)
        , m_isName(true)
    { }
    // Plain fields rather than a variant: exactly one case is set, the other stays empty.
    qint64 m_number = 0;
    QString m_name;
    bool m_isName = false;
};

size_t qHash(const CsoundInstrumentID &id, size_t seed = 0);
