#pragma once

#include <TesselCore/TCValue.h>

#include <QtCore/QString>

#include <cstdint>

/// The typed reads and writes of a function sheet's parameter values, one key at a time. Reads
/// never change the store and fall back to the kind's neutral value on a value of the wrong form.
namespace ParameterBindings {

double number(const TCDictionary &values, const QString &key);
void setNumber(TCDictionary &values, const QString &key, double value);
std::int64_t integer(const TCDictionary &values, const QString &key);
void setInteger(TCDictionary &values, const QString &key, std::int64_t value);
bool flag(const TCDictionary &values, const QString &key);
void setFlag(TCDictionary &values, const QString &key, bool value);
QString text(const TCDictionary &values, const QString &key);
void setText(TCDictionary &values, const QString &key, const QString &value);

/// A choice element as the menu shows it: text unchanged, numbers in their usual decimal form.
QString choiceText(const TCValue &element);
/// The stored value's text, else the first choice's, else empty.
QString choice(const TCDictionary &values, const QString &key, const TCArray &choices);
/// Stores the first element whose text is `value`, else the text itself.
void setChoice(TCDictionary &values, const QString &key, const TCArray &choices, const QString &value);

/// The pieces of a list text: split at ",", ";" and " ", empty pieces dropped.
QStringList listPieces(const QString &text);
/// Integers, unreadable pieces skipped.
TCArray parseIntegerList(const QString &text);
/// Numbers (decimal, hexadecimal, infinity and not-a-number), unreadable pieces skipped.
TCArray parseNumberList(const QString &text);
/// "1, 2, 3"; anything but a list reads as the empty list.
QString integerListText(const TCValue &value);
/// "2, 2.5, 3": whole numbers without a fraction, others in their shortest exact form.
QString numberListText(const TCValue &value);
QString numberText(double value);

/// The list's entries as doubles when it is a list of numbers; empty otherwise.
std::vector<double> numbers(const TCValue &value);

} // namespace ParameterBindings
