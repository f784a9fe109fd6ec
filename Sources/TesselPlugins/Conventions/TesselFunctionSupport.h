#pragma once

// What every built-in function shares: reading parameters the lenient way, the text form of
// values, messages prefixed with the class name, and the guard against structural keys.

#include <TesselPluginAPI/Functions/Function.h>

#include <TesselCore/TCValue.h>

#include <QtCore/QString>

#include <cstdint>

/// The parameter as a real: numbers convert, text by its numeric prefix, absent reads 0.
double TesselParamDouble(const Function &function, const QString &key);
/// The parameter as an integer, the same way (reals truncate and saturate).
std::int64_t TesselParamInteger(const Function &function, const QString &key);
/// The parameter as a boolean; `absentValue` when the key has no value.
bool TesselParamBool(const Function &function, const QString &key, bool absentValue = false);
/// The parameter's text: text as stored, numbers and booleans in their text form, absent is "".
/// An empty result means nothing was chosen.
QString TesselParamString(const Function &function, const QString &key);

/// The text form of a value: text as is, reals in their shortest round-trip form (440, not 440.0),
/// integers in decimal, booleans 1 and 0, null as "". Other kinds give their description.
QString TesselValueText(const TCValue &value);

/// Reports "<Class>: <message>" as an error / notice through the function's context, if any.
void TesselReportError(const Function &function, const QString &message);
void TesselReportNotice(const Function &function, const QString &message);

/// Keys that hold the tree's structure or identity and must never be written from user text.
bool TesselIsReservedKey(const QString &key);
/// Reports `<Class>: "<key>" can't be set` and answers true for a reserved key.
bool TesselRefuseReservedKey(const Function &function, const QString &key);

/// Ordering of document doubles that is a strict weak order: NaN sorts after every number.
inline bool TesselNaNLastLess(double a, double b)
{
    if (a != a)
        return false;
    if (b != b)
        return true;
    return a < b;
}

/// The ratio of one cent, 2^(1/1200).
inline constexpr double TesselOneCentRatio = 1.0005777895065548;

class TesselObject;
/// The object's "name" as text, for naming results after their input.
QString TesselNameOf(const TesselObject &object);
