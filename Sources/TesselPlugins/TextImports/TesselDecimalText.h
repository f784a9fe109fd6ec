#pragma once

// The one number grammar of the text imports: an optional sign, digits with an optional "." and
// fraction, an optional exponent. "inf", "nan", hex and a lone "." are text, and the decimal point
// is "." whatever the locale.

#include <cstddef>
#include <optional>
#include <string_view>

/// The number when the whole text reads as a finite decimal number, else nothing.
std::optional<double> TOReadsAsDecimalNumber(std::string_view text);

/// Reads a decimal number at the start of `text` after blanks and line ends; `consumed` receives
/// how many bytes were used (blanks included). Nothing when no number is there or it is not finite.
std::optional<double> TOScanLeadingDecimal(std::string_view text, std::size_t *consumed = nullptr);

/// The same for an integer: an optional sign and digits only, within 64 bits.
std::optional<long long> TOScanLeadingInteger(std::string_view text, std::size_t *consumed = nullptr);

/// Whether the byte is a blank or a line end (space, tab, LF, VT, FF, CR).
inline bool TOIsAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/// The text without blanks and tabs at both ends.
std::string_view TOTrimBlanks(std::string_view text);
/// The text without any ASCII white space or line ends at both ends.
std::string_view TOTrimSpace(std::string_view text);
