#pragma once

#include <TesselCore/TCValue.h>

#include <QtCore/QString>

#include <optional>
#include <variant>

/// A Csound instrument, by number or by name; written as a bare integer or text.
class CsoundInstrumentID
{
public:
    static CsoundInstrumentID number(qint64 number) { return CsoundInstrumentID(number); }
    static CsoundInstrumentID name(const QString &name) { return CsoundInstrumentID(name); }

    /// An integer, or a text of ASCII digits with a positive value, gives a number; any other
    /// non-empty text gives a name; everything else fails.
    static std::optional<CsoundInstrumentID> fromValue(const TCValue &value);
    TCValue toValue() const;

    bool isNumber() const { return std::holds_alternative<qint64>(m_value); }
    qint64 numberValue() const { return isNumber() ? std::get<qint64>(m_value) : 0; }
    QString nameValue() const { return isNumber() ? QString() : std::get<QString>(m_value); }

    friend bool operator==(const CsoundInstrumentID &a, const CsoundInstrumentID &b) { return a.m_value == b.m_value; }

private:
    explicit CsoundInstrumentID(qint64 number)
        : m_value(number)
    { }
    explicit CsoundInstrumentID(const QString &name)
        : m_value(name)
    { }
    std::variant<qint64, QString> m_value;
};
