#pragma once

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <optional>

/// How the strip popovers' fields read and write their texts.
namespace StripFieldText {

/// A whole number that fits 64 bits as an integer ("3", "-12"), anything else with "%.2f".
QString trimmedNumber(double value);
/// A number field's whole text as a finite number; none for every other text ("inf", "nan", hex).
std::optional<double> parsedDouble(const QString &text);
/// An integer field's text, trimmed of spaces and tabs: an optional sign and decimal digits within
/// 64 bits; none for an empty or any other text (which clears the field).
std::optional<qint64> parsedInteger(const QString &text);
/// The channel as shown (stored + 1); none when that does not fit.
std::optional<qint64> shownChannel(qint64 stored);
/// The channel as stored (typed − 1); none when that does not fit.
std::optional<qint64> storedChannel(qint64 typed);
/// "Group N (instruments N00–N99)"; empty when the numbers do not fit 64 bits.
QString groupLabel(qint64 group);

} // namespace StripFieldText
