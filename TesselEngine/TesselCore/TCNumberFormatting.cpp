/*
 * Reads numbers leniently from text and prints them without regard to the process's locale.
 * TCFormatArguments() is a printf-like formatter over arguments that carry their own kind: it
 * walks the format once, collects each directive's flags, width and precision in a Directive, and
 * converts the argument to what the conversion letter needs through asSigned(), asReal() or
 * asText(). Numeric conversions then go to snprintf under the C locale, while text, characters and
 * pointers are padded by appendPadded(). Because the argument is converted to suit the letter,
 * "%d" with a text argument prints the number read from that text.
 */
#include "TCNumberFormatting.h"

#include <QtCore/QLoggingCategory>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

namespace {

Q_LOGGING_CATEGORY(numberFormattingLog, "de.dravolt.tessel.core")

locale_t cLocale()
{
    // Created on first use and kept for the life of the process.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// The white space the platform's string scanner skips before a number.
bool isLenientSpace(char16_t c)
{
    // Covers the control characters and the space, DEL up to the no-break space, the typographic
    // spaces with the zero-width one, and the ideographic space. A NUL counts as space too.
    return c < 0x21 || (c > 0x7e && c < 0xa1) || (c >= 0x2000 && c <= 0x200b) || c == 0x3000;
}

// Answers text.size() when nothing but space is left, so callers check the bound before reading a
// character.
qsizetype skipSpace(QStringView text, qsizetype i)
{
    while (i < text.size() && isLenientSpace(text[i].unicode()))
        ++i;
    return i;
}

// Selects the run of characters handed to strtod_l. Other letters end the run, so "inf" and "nan"
// read as 0 and "0x1F" stops after its first zero.
bool isRealCharacter(char16_t c)
{
    return (c >= u'0' && c <= u'9') || c == u'.' || c == u'+' || c == u'-' || c == u'e' || c == u'E';
}

// Upper bound for width and precision, so that "%2000000000d" pads to 4096 characters and not to
// two billion.
constexpr int formatLimit = 4096;

// Switches the calling thread to the C locale for the lifetime of the scope; printf honours it.
class CLocaleScope
{
public:
    CLocaleScope()
        : m_previous(uselocale(cLocale()))
    { }
    ~CLocaleScope() { uselocale(m_previous); }
    // A copy would restore the previous locale a second time, at the wrong moment.
    CLocaleScope(const CLocaleScope &) = delete;
    CLocaleScope &operator=(const CLocaleScope &) = delete;

private:
    locale_t m_previous;
};

// snprintf that grows its buffer when the text does not fit.
template <typename T> void appendPrintf(QString &out, const char *directive, T value)
{
    char buffer[256];
    int length = std::snprintf(buffer, sizeof buffer, directive, value);
    if (length < 0)
        return;
    // snprintf answers the full length without the terminator even when it cuts the text. 255
    // characters fit here; 256 would lose the last one, so they take the second pass with an exact
    // buffer.
    if (static_cast<std::size_t>(length) < sizeof buffer) {
        out += QLatin1StringView(buffer, length);
        return;
    }
    std::string large(static_cast<std::size_t>(length) + 1, '\0');
    length = std::snprintf(large.data(), large.size(), directive, value);
    if (length > 0)
        out += QLatin1StringView(large.data(), length);
}

// A width or precision of -1 means not given. leftAlign repeats the '-' flag for conversions that
// are padded here and not by snprintf.
struct Directive
{
    std::string flags;
    int width = -1;
    int precision = -1;
    bool leftAlign = false;
};

// Flags "0", width 8, precision 2 and "f" give "%08.2f".
std::string printfDirective(const Directive &directive, const char *lengthAndConversion)
{
    // Appended piecewise: g++ 12 at -O3 warns falsely on string concatenation temporaries here.
    std::string text(1, '%');
    text += directive.flags;
    if (directive.width >= 0)
        text += std::to_string(directive.width);
    if (directive.precision >= 0) {
        text += '.';
        text += std::to_string(directive.precision);
    }
    text += lengthAndConversion;
    return text;
}

// Width and precision count UTF-16 units: "hello" with width 6 and precision 3 becomes three
// spaces and "hel". Padding is done with spaces, whatever the other flags say.
void appendPadded(QString &out, QString text, const Directive &directive)
{
    if (directive.precision >= 0 && text.size() > directive.precision) {
        qsizetype cut = directive.precision;
        // A cut between the halves of a surrogate pair moves back by one, dropping the whole
        // character.
        if (cut > 0 && text[cut - 1].isHighSurrogate())
            --cut;
        text.truncate(cut);
    }
    const qsizetype padding = directive.width > text.size() ? directive.width - text.size() : 0;
    if (!directive.leftAlign)
        out += QString(padding, QLatin1Char(' '));
    out += text;
    if (directive.leftAlign)
        out += QString(padding, QLatin1Char(' '));
}

std::int64_t asSigned(const TCFormatArgument &argument)
{
    switch (argument.kind()) {
    case TCFormatArgument::Kind::Signed:
        return argument.signedValue();
    case TCFormatArgument::Kind::Unsigned:
        // Values from 2^63 upwards wrap to negative ones, so the largest unsigned value prints as
        // -1 with "%d".
        return static_cast<std::int64_t>(argument.unsignedValue());
    case TCFormatArgument::Kind::Real:
        return TCSaturatingInteger(argument.realValue());
    case TCFormatArgument::Kind::Text:
        return TCLenientInteger(argument.textValue());
    case TCFormatArgument::Kind::Utf8:
        return TCLenientInteger(
            QString::fromUtf8(argument.utf8Value().data(), static_cast<qsizetype>(argument.utf8Value().size())));
    case TCFormatArgument::Kind::Pointer:
        return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(argument.pointerValue()));
    }
    return 0;
}

// Integers beyond 2^53 may be rounded to a neighbouring double. A pointer has no real value and
// counts as 0.
double asReal(const TCFormatArgument &argument)
{
    switch (argument.kind()) {
    case TCFormatArgument::Kind::Signed:
        return static_cast<double>(argument.signedValue());
    case TCFormatArgument::Kind::Unsigned:
        return static_cast<double>(argument.unsignedValue());
    case TCFormatArgument::Kind::Real:
        return argument.realValue();
    case TCFormatArgument::Kind::Text:
        return TCLenientDouble(argument.textValue());
    case TCFormatArgument::Kind::Utf8:
        return TCLenientDouble(
            QString::fromUtf8(argument.utf8Value().data(), static_cast<qsizetype>(argument.utf8Value().size())));
    case TCFormatArgument::Kind::Pointer:
        return 0.0;
    }
    return 0.0;
}

QString asText(const TCFormatArgument &argument)
{
    switch (argument.kind()) {
    case TCFormatArgument::Kind::Signed:
        return QString::number(argument.signedValue());
    case TCFormatArgument::Kind::Unsigned:
        return QString::number(argument.unsignedValue());
    case TCFormatArgument::Kind::Real:
        return TCFormatDouble(argument.realValue());
    case TCFormatArgument::Kind::Text:
        return argument.textValue().toString();
    case TCFormatArgument::Kind::Utf8:
        return QString::fromUtf8(argument.utf8Value().data(), static_cast<qsizetype>(argument.utf8Value().size()));
    case TCFormatArgument::Kind::Pointer:
        // A null pointer becomes "0x0".
        return QStringLiteral("0x") + QString::number(reinterpret_cast<std::uintptr_t>(argument.pointerValue()), 16);
    }
    return {};
}

// Reads a decimal count; answers -1 when there are no digits.
int readCount(const char *&p)
{
    if (*p < '0' || *p > '9')
        return -1;
    long long value = 0;
    while (*p >= '0' && *p <= '9') {
        // Capped at each step so that the value cannot overflow while the remaining digits are
        // still consumed: "99999999999" gives 1000000000.
        value = std::min<long long>(value * 10 + (*p - '0'), 1'000'000'000);
        ++p;
    }
    return static_cast<int>(value);
}

} // namespace

double TCLenientDouble(QStringView text)
{
    // "  12.5kg" skips the spaces, collects "12.5" and answers 12.5. Text without a number gives
    // 0, and a value too large for a double gives infinity.
    const qsizetype start = skipSpace(text, 0);
    qsizetype end = start;
    while (end < text.size() && isRealCharacter(text[end].unicode()))
        ++end;
    if (end == start)
        return 0.0;

    const std::size_t length = static_cast<std::size_t>(end - start);
    char small[128];
    std::string large;
    char *chars = small;
    // One place is needed for the terminator, so up to 127 characters use the stack buffer.
    if (length >= sizeof small) {
        large.resize(length + 1);
        chars = large.data();
    }
    // Narrowing loses nothing, since isRealCharacter() lets only ASCII through.
    for (std::size_t i = 0; i < length; ++i)
        chars[i] = static_cast<char>(text[start + static_cast<qsizetype>(i)].unicode());
    chars[length] = '\0';

    char *parsedEnd = nullptr;
    const double value = strtod_l(chars, &parsedEnd, cLocale());
    // A run such as "+-" has number characters but no number; strtod_l then leaves parsedEnd at
    // the start.
    return parsedEnd == chars ? 0.0 : value;
}

qint64 TCLenientInteger(QStringView text)
{
    qsizetype i = skipSpace(text, 0);
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        // Space is also allowed after the sign, so "- 5" reads as -5.
        i = skipSpace(text, i + 1);
    }
    // The magnitude is kept one past the largest positive value so that the smallest negative fits.
    constexpr std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()) + 1;
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            break;
        const std::uint64_t digit = c - u'0';
        // The division tests for overflow before multiplying. With 922337203685477580 so far, a
        // digit 8 reaches exactly the limit and a 9 saturates to it; once there, further digits
        // leave it unchanged.
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    // The limit, 2^63, does not fit a qint64, so it cannot be converted and then negated; the
    // minimum is returned directly.
    if (negative)
        return magnitude >= limit ? std::numeric_limits<qint64>::min() : -static_cast<qint64>(magnitude);
    return magnitude >= limit ? std::numeric_limits<qint64>::max() : static_cast<qint64>(magnitude);
}

// The first character after space, one sign and any zeros decides: "yes", "True" and "007" are
// true, while "0", "no", "0.5" and empty text are false.
bool TCLenientBool(QStringView text)
{
    qsizetype i = skipSpace(text, 0);
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    while (i < text.size() && text[i] == u'0')
        ++i;
    if (i >= text.size())
        return false;
    const char16_t c = text[i].unicode();
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

// Answers the end of the text and writes no terminator. The NaN branch does not look at last, so
// the buffer needs room for at least three characters.
char *TCFormatDoubleTo(char *first, char *last, double value)
{
    if (std::isnan(value)) {
        // One spelling for every NaN: the sign and payload carry nothing a reader could use.
        static constexpr char nan[] = "nan";
        return std::copy(nan, nan + 3, first);
    }
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // so 0.1 gives "0.1", and it ignores the locale. If the buffer is too small the answer is
    // first, which means empty text.
    const std::to_chars_result result = std::to_chars(first, last, value);
    return result.ec == std::errc() ? result.ptr : first;
}

QString TCFormatDouble(double value)
{
    char buffer[TCShortestDoubleMaxLength];
    char *end = TCFormatDoubleTo(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, end - buffer);
}

QByteArray TCFormatDoubleBytes(double value)
{
    char buffer[TCShortestDoubleMaxLength];
    char *end = TCFormatDoubleTo(buffer, buffer + sizeof buffer, value);
    return QByteArray(buffer, end - buffer);
}

QString TCFormatArguments(const char *format, const TCFormatArgument *arguments, std::size_t count)
{
    QString out;
    if (!format)
        return out;
    const CLocaleScope cLocaleScope;
    std::size_t nextArgument = 0;
    const char *p = format;
    // Start of the text not yet copied to out. Each path that finishes a directive moves it to p,
    // so that nothing is copied twice or lost.
    const char *literal = p;

    auto flushLiteral = [&](const char *end) {
        if (end > literal)
            out += QString::fromUtf8(literal, end - literal);
    };

    while (*p) {
        // The format is scanned by bytes. In UTF-8 a '%' byte never occurs inside a longer
        // character, so flushing here cannot split one.
        if (*p != '%') {
            ++p;
            continue;
        }
        flushLiteral(p);
        const char *directiveStart = p;
        ++p;
        if (*p == '%') {
            out += QLatin1Char('%');
            literal = ++p;
            continue;
        }

        bool missing = false;
        // Positions count from 1, and 0 means the next argument in turn. An explicit position does
        // not advance the turn: "%2$s %s" prints the second argument, then the first.
        auto takeArgument = [&](std::size_t position) -> const TCFormatArgument * {
            const std::size_t index = position > 0 ? position - 1 : nextArgument++;
            if (index >= count) {
                missing = true;
                return nullptr;
            }
            return &arguments[index];
        };

        // "%n$": an explicit argument position.
        std::size_t position = 0;
        {
            // Reads ahead on a copy of p. Digits without a '$' are flags or a width, and are read
            // again below.
            const char *q = p;
            const int digits = readCount(q);
            if (digits > 0 && *q == '$') {
                position = static_cast<std::size_t>(digits);
                p = q + 1;
            }
        }

        Directive directive;
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0' || *p == '\'') {
            if (*p == '-')
                directive.leftAlign = true;
            // The grouping flag is accepted but dropped, as the C locale has no thousands
            // separator.
            if (*p != '\'')
                directive.flags += *p;
            ++p;
        }
        // A star takes the next argument in turn, before the value itself: "%*d" with 6 and 42
        // prints 42 padded to six characters.
        if (*p == '*') {
            ++p;
            if (const TCFormatArgument *w = takeArgument(0)) {
                const std::int64_t width = asSigned(*w);
                // As in printf, a negative width means left alignment: -8 becomes the '-' flag and
                // width 8.
                if (width < 0 && directive.flags.find('-') == std::string::npos) {
                    directive.flags += '-';
                    directive.leftAlign = true;
                }
                directive.width = static_cast<int>(std::min<std::int64_t>(width < 0 ? -width : width, formatLimit));
            }
        } else {
            directive.width = readCount(p);
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                ++p;
                if (const TCFormatArgument *precision = takeArgument(0)) {
                    const std::int64_t value = asSigned(*precision);
                    // A negative precision from an argument counts as not given.
                    directive.precision = value < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(value, formatLimit));
                }
            } else {
                // A point without digits means precision 0, so the -1 from readCount() is raised.
                directive.precision = std::max(readCount(p), 0);
            }
        }
        directive.width = std::min(directive.width, formatLimit);
        directive.precision = std::min(directive.precision, formatLimit);
        // Length modifiers are skipped because the arguments know their own kind: "%hhd" with 300
        // prints 300.
        while (*p == 'h' || *p == 'l' || *p == 'q' || *p == 'j' || *p == 'z' || *p == 't' || *p == 'L')
            ++p;

        const char conversion = *p;
        // The end of the text is tested first, because strchr also finds the terminator of its
        // list.
        if (conversion == '\0' || !std::strchr("diuoxXcfFeEgGaAs@p", conversion)) {
            // Not a conversion we know: keep the text as written.
            literal = directiveStart;
            // At the end of the format p stays on the terminator, so that the outer loop stops.
            if (conversion != '\0')
                ++p;
            flushLiteral(p);
            literal = p;
            continue;
        }
        ++p;
        const TCFormatArgument *argument = takeArgument(position);
        // Also taken when a star found no argument. The directive is then kept as written, so "%d"
        // without arguments prints "%d".
        if (missing || !argument) {
            literal = directiveStart;
            flushLiteral(p);
            literal = p;
            continue;
        }

        switch (conversion) {
        case 'd':
        case 'i':
            appendPrintf(out, printfDirective(directive, "lld").c_str(), static_cast<long long>(asSigned(*argument)));
            break;
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            const char tail[] = {'l', 'l', conversion, '\0'};
            // Signed values are reinterpreted as 64-bit unsigned ones, so -1 with "%x" prints
            // sixteen f digits.
            const unsigned long long value = argument->kind() == TCFormatArgument::Kind::Unsigned
                ? argument->unsignedValue()
                : static_cast<unsigned long long>(asSigned(*argument));
            appendPrintf(out, printfDirective(directive, tail).c_str(), value);
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A': {
            const char tail[] = {conversion, '\0'};
            appendPrintf(out, printfDirective(directive, tail).c_str(), asReal(*argument));
            break;
        }
        case 'c': {
            QString character;
            if (argument->kind() == TCFormatArgument::Kind::Text || argument->kind() == TCFormatArgument::Kind::Utf8) {
                const QString text = asText(*argument);
                // Takes two units when the text begins with a surrogate pair, so that the
                // character stays whole.
                character = text.left(text.size() > 1 && text[0].isHighSurrogate() ? 2 : 1);
            } else {
                const std::int64_t code = asSigned(*argument);
                const char32_t codePoint = static_cast<char32_t>(code);
                // Codes below 0 or above the last Unicode code point leave the character empty,
                // and only the padding is written.
                if (code > 0 && code <= 0x10ffff)
                    character = QString::fromUcs4(&codePoint, 1);
                else if (code == 0)
                    character = QString(QChar(u'\0'));
            }
            // The precision is dropped, since appendPadded() would cut by it: "%.0c" still prints
            // its character.
            Directive plain = directive;
            plain.precision = -1;
            appendPadded(out, character, plain);
            break;
        }
        case 's':
        case '@':
            appendPadded(out, asText(*argument), directive);
            break;
        case 'p':
            // Only width and alignment apply, and the width includes the "0x": 255 with "%10p"
            // gives six spaces and "0xff".
            appendPadded(out,
                QStringLiteral("0x") + QString::number(static_cast<std::uint64_t>(asSigned(*argument)), 16),
                Directive{{}, directive.width, -1, directive.leftAlign});
            break;
        }
        literal = p;
    }
    // Copies the text after the last directive, or the whole format when it has none.
    flushLiteral(p);
    return out;
}

QString TCFormatNumber(const char *format, double value)
{
    return TCFormat(format, value);
}

bool TCCheckNumericLocale()
{
    // A null second argument only asks for the current setting and changes nothing.
    const char *name = std::setlocale(LC_NUMERIC, nullptr);
    if (name && (std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0))
        return true;
    qCWarning(numberFormattingLog).noquote()
        << QStringLiteral("LC_NUMERIC is \"%1\", not \"C\": libraries that read or print numbers through the C "
                          "library may use the wrong decimal separator.")
               .arg(QString::fromLocal8Bit(name ? name : "(unknown)"));
    return false;
}

qint64 TCSaturatingInteger(double value)
{
    // Converting NaN to an integer is undefined in C++, so it is answered as 0 first.
    if (std::isnan(value))
        return 0;
    // 2^63 is exactly representable; every double below it (and at or above -2^63) converts safely.
    constexpr double bound = 9223372036854775808.0;
    if (value >= bound)
        return std::numeric_limits<qint64>::max();
    // Strictly below, unlike the upper test: -2^63 is itself a valid qint64, while 2^63 is one too
    // many.
    if (value < -bound)
        return std::numeric_limits<qint64>::min();
    // The conversion drops the fraction towards zero: -2.7 gives -2.
    return static_cast<qint64>(value);
}
