#pragma once

// Locale-free numbers and text: the lenient reading of numbers out of strings that documents and
// scripts rely on, shortest round-trip formatting of reals, printf-style formatting that ignores the
// user's locale, and the start-up check that the C library's numeric locale is "C".

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

// ---------------------------------------------------------------------------------------------
// Lenient parsing. All three skip leading white space first: every character below U+0021
// (controls included), U+007F..U+00A0, U+2000..U+200B and U+3000. They never fail: a string
// without a usable prefix answers 0 (false), and trailing characters are ignored.

/// The real value of the longest numeric prefix. After the white space, the run of characters from
/// "+-.0123456789eE" is read as a C-locale decimal number ("1e3", ".5", "-.5e-2", "5." all work;
/// "1,5" is 1). There is no hexadecimal form and no "inf"/"nan" text: those answer 0, as does a
/// malformed prefix such as "+-1" or ".". Overflow answers ±infinity, underflow 0 or a subnormal.
double TCLenientDouble(QStringView text);

/// The integer value of the leading decimal digits: white space, an optional sign, white space
/// again, then digits (at least one, else 0). Saturates at the 64-bit bounds; "1.9" is 1, "1e3" is 1.
qint64 TCLenientInteger(QStringView text);

/// True when, after white space, an optional sign and any zeros, the next character is one of
/// "YyTt" or a digit 1-9 ("yes", "True", "+007", "-1" are true; "no", "0", "0.5", "" are false).
bool TCLenientBool(QStringView text);

// ---------------------------------------------------------------------------------------------
// Strict parsing: the whole text, untrimmed, or nothing.

/// Forms a strict read accepts beyond the decimal grammar.
struct TCStrictDoubleForms
{
    /// strtod's hexadecimal form: "0x1p-2", "-0X1.8P3", "0x10".
    bool hexadecimal = false;
    /// strtod's spellings of infinity and NaN, any case: "inf", "-Infinity", "nan", "NaN(0)".
    bool infinityAndNaN = false;
};

/// The number when the whole text is one decimal number: an optional sign, digits with an optional
/// "." and fraction (at least one digit), an optional exponent. White space, NUL, non-ASCII, "inf",
/// "nan", hexadecimal and a lone "." refuse unless `forms` allows them. An overflow ("1e999")
/// refuses; an underflow ("1e-400") reads as 0.
std::optional<double> TCParseStrictDouble(QStringView text, TCStrictDoubleForms forms = {});
/// The same over ASCII or UTF-8 bytes.
std::optional<double> TCParseStrictDouble(std::string_view text, TCStrictDoubleForms forms = {});

/// The integer when the whole text is an optional sign and decimal digits within 64 bits.
std::optional<qint64> TCParseStrictInteger(QStringView text);
std::optional<qint64> TCParseStrictInteger(std::string_view text);

// ---------------------------------------------------------------------------------------------
// Formatting.

/// Characters TCFormatDoubleTo may write, at most.
inline constexpr std::size_t TCShortestDoubleMaxLength = 32;

/// Writes the shortest text that reads back as exactly `value` ("0.1", "1e+21", "5e-324", "-0",
/// "100", "inf", "-inf", "nan") and answers the end. The fixed or scientific form is chosen,
/// whichever is shorter, fixed on a tie. [first, last) must hold TCShortestDoubleMaxLength chars.
char *TCFormatDoubleTo(char *first, char *last, double value);

/// TCFormatDoubleTo as a string.
QString TCFormatDouble(double value);
/// TCFormatDoubleTo as ASCII bytes (for writers of files).
QByteArray TCFormatDoubleBytes(double value);

/// One argument of TCFormat: an integer, a real, a text or a pointer, held by reference for the
/// duration of the call only.
class TCFormatArgument
{
public:
    enum class Kind { Signed, Unsigned, Real, Text, Utf8, Pointer };

    template <std::integral T> TCFormatArgument(T value)
    {
        if constexpr (std::is_signed_v<T> || std::is_same_v<T, bool>) {
            m_kind = Kind::Signed;
            m_signed = static_cast<std::int64_t>(value);
        } else {
            m_kind = Kind::Unsigned;
            m_unsigned = static_cast<std::uint64_t>(value);
        }
    }
    template <std::floating_point T>
    TCFormatArgument(T value)
        : m_kind(Kind::Real)
        , m_real(static_cast<double>(value))
    { }
    TCFormatArgument(const QString &text)
        : m_kind(Kind::Text)
        , m_text(text)
    { }
    TCFormatArgument(QStringView text)
        : m_kind(Kind::Text)
        , m_text(text)
    { }
    TCFormatArgument(const char *utf8)
        : m_kind(Kind::Utf8)
        , m_utf8(utf8 ? utf8 : "(null)")
    { }
    TCFormatArgument(const std::string &utf8)
        : m_kind(Kind::Utf8)
        , m_utf8(utf8)
    { }
    TCFormatArgument(std::string_view utf8)
        : m_kind(Kind::Utf8)
        , m_utf8(utf8)
    { }
    TCFormatArgument(const QByteArray &utf8)
        : m_kind(Kind::Utf8)
        , m_utf8(utf8.constData(), static_cast<std::size_t>(utf8.size()))
    { }
    TCFormatArgument(const void *pointer)
        : m_kind(Kind::Pointer)
        , m_pointer(pointer)
    { }

    Kind kind() const { return m_kind; }
    std::int64_t signedValue() const { return m_signed; }
    std::uint64_t unsignedValue() const { return m_unsigned; }
    double realValue() const { return m_real; }
    QStringView textValue() const { return m_text; }
    std::string_view utf8Value() const { return m_utf8; }
    const void *pointerValue() const { return m_pointer; }

private:
    Kind m_kind;
    union {
        std::int64_t m_signed;
        std::uint64_t m_unsigned;
        double m_real;
        const void *m_pointer;
    };
    QStringView m_text;
    std::string_view m_utf8;
};

/// printf-style formatting with the C locale whatever the process or thread locale is: the
/// decimal point is always ".", and there is never digit grouping. `format` is UTF-8.
///
/// Conversions: d i u o x X c f F e E g G a A s @ p and "%%", with the flags "-+ #0", width and
/// precision (numbers or "*"), and positional arguments ("%2$s"). Length modifiers (hh h l ll q j z
/// t L) are accepted and ignored: each argument's own type decides. An argument of another kind
/// is converted rather than misread: a real for %d is truncated (TCSaturatingInteger), an integer
/// for %f widened, a text for a number read leniently, a number for %s or %@ written as by
/// QString::number / TCFormatDouble. A conversion without its argument, or one not in the list
/// (%n included), is copied to the output unchanged so that the fault shows. Width and precision
/// are capped at 4096.
QString TCFormatArguments(const char *format, const TCFormatArgument *arguments, std::size_t count);

template <typename... Args> QString TCFormat(const char *format, const Args &...args)
{
    if constexpr (sizeof...(Args) == 0) {
        return TCFormatArguments(format, nullptr, 0);
    } else {
        const TCFormatArgument list[] = {TCFormatArgument(args)...};
        return TCFormatArguments(format, list, sizeof...(Args));
    }
}

/// One real through a printf format: TCFormatNumber("%.3f", 2.5) is "2.500".
QString TCFormatNumber(const char *format, double value);

/// Whether the C library's LC_NUMERIC is "C" (or its alias "POSIX"), which libraries that parse
/// and print numbers with strtod/printf depend on. Logs a warning naming the locale when not.
bool TCCheckNumericLocale();

// ---------------------------------------------------------------------------------------------

/// A real as a 64-bit integer, truncated toward zero; NaN is 0, and infinities and values beyond
/// the 64-bit range saturate at its bounds (a plain cast is undefined behaviour there).
qint64 TCSaturatingInteger(double value);
