#pragma once

#include <QtCore/QLocale>
#include <QtCore/QString>

#include <optional>

/// The texts of a graph node card's parameter fields where they differ from the function
/// sheet's: numbers in the user's locale, and the compare key of "JoinSimilar", whose gap key
/// ("• Gap") the user sees and types as "Gap". List fields parse as the sheet's do
/// (`ParameterBindings`).
namespace GraphNodeRowText {

QString numberText(double value, const QLocale &locale = QLocale());
/// None for text the locale does not read or that is no finite number (the stored value then stays).
std::optional<double> parseNumber(const QString &text, const QLocale &locale = QLocale());
QString integerText(qint64 value, const QLocale &locale = QLocale());

/// "Gap" for the gap key, any other key unchanged.
QString shownCompareKey(const QString &stored);
/// The gap key for "Gap" (exactly), any other text unchanged.
QString storedCompareKey(const QString &shown);

} // namespace GraphNodeRowText
