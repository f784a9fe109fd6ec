/*
 * Finds and converts numbers written as text, either a whole string or a number that other text
 * may follow. The two scanners skip leading white space, measure the prefix that fits the grammar
 * and hand exactly that piece to from_chars, so what comes after it can't affect the value. The
 * whole-text check goes to TCParseStrictDouble instead.
 */
#include "TesselPlugins/TextImports/TesselDecimalText.h"

#include <TesselCore/TCNumberFormatting.h>

#include <charconv>
#include <cmath>

namespace {

// Compares against the ASCII range, so neither the locale nor a negative char value matters, as
// they would with std::isdigit.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The length of the longest prefix in the grammar, 0 when there is none.
std::size_t decimalLength(std::string_view text)
{
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    // A point counts when a digit stands on at least one side: "5." and ".5" are taken whole,
    // while a lone "." leaves i in place and the length becomes 0.
    if (i < text.size() && text[i] == '.') {
        std::size_t j = i + 1;
        std::size_t fraction = 0;
        while (j < text.size() && isDigit(text[j])) {
            ++j;
            ++fraction;
        }
        if (digits + fraction > 0) {
            i = j;
            digits += fraction;
        }
    }
    if (digits == 0)
        return 0;
    // The exponent is tried on a separate index, so an unfinished one is given back: "2e+x" yields
    // length 1 and leaves "e+x" to the caller.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        std::size_t exponent = 0;
        while (j < text.size() && isDigit(text[j])) {
            ++j;
            ++exponent;
        }
        if (exponent > 0)
            i = j;
    }
    return i;
}

std::optional<double> parseDecimal(std::string_view text)
{
    // from_chars refuses a leading "+", which the grammar allows.
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (end != digits.data() + digits.size())
        return std::nullopt;
    // Out of range: an underflow is a finite 0, an overflow is no finite number.
    if (error == std::errc::result_out_of_range) {
        // from_chars gives no value in this case, so the direction is told from the spelling:
        // "1e-400" has a minus after the e and becomes 0, while "1e400" gives nothing.
        const std::size_t e = digits.find_first_of("eE");
        bool underflow = false;
        if (e != std::string_view::npos) {
            underflow = digits.find('-', e) != std::string_view::npos;
        } else {
            const std::string_view whole = digits.substr(0, digits.find('.'));
            underflow = whole.find_first_not_of("-0") == std::string_view::npos;
        }
        if (!underflow)
            return std::nullopt;
        return 0.0;
    }
    if (error != std::errc())
        return std::nullopt;
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

std::size_t skipSpace(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && TOIsAsciiSpace(text[i]))
        ++i;
    return i;
}

} // namespace

std::optional<double> TOReadsAsDecimalNumber(std::string_view text)
{
    return TCParseStrictDouble(text);
}

// For "  -3.5 Hz" two blanks are skipped and four characters measured, giving -3.5 with 6
// consumed. On failure `consumed` keeps its old value, so test the result before using it.
std::optional<double> TOScanLeadingDecimal(std::string_view text, std::size_t *consumed)
{
    const std::size_t from = skipSpace(text);
    const std::size_t length = decimalLength(text.substr(from));
    if (length == 0)
        return std::nullopt;
    const std::optional<double> value = parseDecimal(text.substr(from, length));
    if (value && consumed)
        *consumed = from + length;
    return value;
}

// Stops at the first byte that is no digit, so "12.7" reads as 12 with 2 consumed.
std::optional<long long> TOScanLeadingInteger(std::string_view text, std::size_t *consumed)
{
    const std::size_t from = skipSpace(text);
    std::size_t i = from;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    const std::size_t digitsFrom = i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    if (i == digitsFrom)
        return std::nullopt;
    std::string_view number = text.substr(from, i - from);
    if (number.front() == '+')
        number.remove_prefix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // Digits beyond the range of long long are refused rather than clamped, and `consumed` stays
    // untouched.
    if (error != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    if (consumed)
        *consumed = i;
    return value;
}

// The result is a view into the caller's buffer, which must outlive it. Line ends stay, unlike in
// TOTrimSpace.
std::string_view TOTrimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::string_view TOTrimSpace(std::string_view text)
{
    while (!text.empty() && TOIsAsciiSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && TOIsAsciiSpace(text.back()))
        text.remove_suffix(1);
    return text;
}
