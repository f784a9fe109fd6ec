/*
 * Turns a whole text into a double or a 64-bit integer, or answers nothing when any character does
 * not fit. The entry points first confine the text to ASCII without NUL, then share one parser per
 * number type. The parsers check the grammar themselves before std::from_chars converts, because
 * from_chars alone would accept a valid beginning and stop at the rest.
 */
#include "TCNumberFormatting.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Only `text` is folded, so `word` must be given in lower case.
bool equalsIgnoringCase(std::string_view text, std::string_view word)
{
    if (text.size() != word.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (lower(text[i]) != word[i])
            return false;
    return true;
}

/// ASCII bytes of the text, or nothing when it holds NUL or anything beyond ASCII. Short texts stay
/// in the small-string buffer.
std::optional<std::string> asciiBytes(QStringView text)
{
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t code = text[i].unicode();
        if (code == 0 || code > 0x7f)
            return std::nullopt;
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(code);
    }
    return bytes;
}

bool isPlainAscii(std::string_view text)
{
    for (const char c : text)
        if (c == 0 || static_cast<unsigned char>(c) > 0x7f)
            return false;
    return true;
}

/// Whether the whole text (sign removed by the caller) is a mantissa of `isMantissaDigit` digits with
/// an optional point and at least one digit, then an optional exponent: `exponentMark` (either case),
/// an optional sign and decimal digits. The decimal grammar uses "e", strtod's hexadecimal form "p".
bool isInGrammar(std::string_view text, bool (*isMantissaDigit)(char), char exponentMark)
{
    std::size_t i = 0;
    // Digits on both sides of the point count together, so "5." and ".5" pass while "." fails.
    std::size_t digits = 0;
    while (i < text.size() && isMantissaDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isMantissaDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < text.size() && lower(text[i]) == exponentMark) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        const std::size_t from = i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        // Refuses "1e" and "1e+", where from_chars would read the 1 and leave the exponent mark
        // unread.
        if (i == from)
            return false;
    }
    return i == text.size();
}

std::optional<double> infinityOrNaN(std::string_view text, bool negative)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    if (equalsIgnoringCase(text, "inf") || equalsIgnoringCase(text, "infinity"))
        return negative ? -infinity : infinity;
    if (text.size() >= 3 && equalsIgnoringCase(text.substr(0, 3), "nan")) {
        std::string_view rest = text.substr(3);
        if (!rest.empty()) {
            // strtod's "nan(n-char-sequence)".
            if (rest.size() < 2 || rest.front() != '(' || rest.back() != ')')
                return std::nullopt;
            // The characters in the parentheses are only checked; the result is the same quiet NaN
            // whatever they are.
            for (const char c : rest.substr(1, rest.size() - 2))
                if (!(isDigit(c) || (lower(c) >= 'a' && lower(c) <= 'z') || c == '_'))
                    return std::nullopt;
        }
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return negative ? -nan : nan;
    }
    return std::nullopt;
}

/// Reads a text already checked against its grammar. An underflow is a finite 0, an overflow no number.
std::optional<double> convert(std::string_view body, std::chars_format format, char exponentMark, bool negative)
{
    double value = 0;
    const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value, format);
    if (end != body.data() + body.size())
        return std::nullopt;
    // from_chars reports too large and too small with the same error and leaves `value` alone, so
    // the text has to tell them apart. With an exponent its sign decides: "1e-400" becomes 0 and
    // "1e400" gives nothing.
    if (error == std::errc::result_out_of_range) {
        bool underflow = false;
        const std::size_t e = body.find_first_of(exponentMark == 'e' ? "eE" : "pP");
        if (e != std::string_view::npos) {
            underflow = body.find('-', e) != std::string_view::npos;
        } else {
            // Without an exponent, nothing but zeros before the point means a value below one,
            // which can only have been too small. A text such as ".00" has an empty whole part and
            // counts the same way.
            const std::string_view whole = body.substr(0, body.find('.'));
            underflow = whole.find_first_not_of('0') == std::string_view::npos;
        }
        if (!underflow)
            return std::nullopt;
        // The sign outlives the underflow: "-1e-400" gives -0.0.
        return negative ? -0.0 : 0.0;
    }
    if (error != std::errc() || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

std::optional<double> parseDouble(std::string_view text, TCStrictDoubleForms forms)
{
    bool negative = false;
    std::string_view body = text;
    // At most one sign is taken off, so "+-5" still begins with a sign and fails the grammar.
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (isInGrammar(body, isDigit, 'e'))
        return convert(body, std::chars_format::general, 'e', negative);
    // from_chars reads hexadecimal digits without their "0x", so the prefix is cut off first.
    // "0x1.8p3" is passed on as "1.8p3" and gives 1.5 * 8 = 12. A bare "0x" is too short to enter
    // this branch.
    if (forms.hexadecimal && body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
        const std::string_view digits = body.substr(2);
        if (isInGrammar(digits, isHexDigit, 'p'))
            return convert(digits, std::chars_format::hex, 'p', negative);
    }
    if (forms.infinityAndNaN)
        return infinityOrNaN(body, negative);
    return std::nullopt;
}

std::optional<qint64> parseInteger(std::string_view text)
{
    // from_chars takes a "-" but no "+".
    std::string_view body = text;
    // Index of the first character that must be a digit. A "-" stays in `body` for from_chars and
    // is skipped by the check below; after a "+" the index remains 0, so "+-5" is refused at its
    // "-".
    std::size_t digitsFrom = 0;
    if (!body.empty() && body.front() == '+')
        body.remove_prefix(1);
    else if (!body.empty() && body.front() == '-')
        digitsFrom = 1;
    if (body.size() == digitsFrom)
        return std::nullopt;
    for (std::size_t i = digitsFrom; i < body.size(); ++i)
        if (!isDigit(body[i]))
            return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
    // Catches values outside the 64-bit range. Since the minus is converted together with the
    // digits, -9223372036854775808 is accepted while 9223372036854775808 is not.
    if (error != std::errc() || end != body.data() + body.size())
        return std::nullopt;
    return static_cast<qint64>(value);
}

} // namespace

std::optional<double> TCParseStrictDouble(QStringView text, TCStrictDoubleForms forms)
{
    const std::optional<std::string> bytes = asciiBytes(text);
    if (!bytes)
        return std::nullopt;
    return parseDouble(*bytes, forms);
}

std::optional<double> TCParseStrictDouble(std::string_view text, TCStrictDoubleForms forms)
{
    if (!isPlainAscii(text))
        return std::nullopt;
    return parseDouble(text, forms);
}

std::optional<qint64> TCParseStrictInteger(QStringView text)
{
    const std::optional<std::string> bytes = asciiBytes(text);
    if (!bytes)
        return std::nullopt;
    return parseInteger(*bytes);
}

std::optional<qint64> TCParseStrictInteger(std::string_view text)
{
    if (!isPlainAscii(text))
        return std::nullopt;
    return parseInteger(text);
}
