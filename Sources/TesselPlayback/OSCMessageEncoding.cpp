// The OSC 1.0 message bytes of OSCPlayer: address, a one-letter type tag and one argument.
#include "TesselPlayback/OSCPlayer.h"

#include <TesselCore/TCNumberFormatting.h>
#include <TesselCore/TCValue.h>

#include <QtCore/QtEndian>

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Covers the Unicode space separators, such as the no-break space, but not line breaks.
bool isSpaceOrTab(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QStringView trimmedOfSpacesAndTabs(QStringView text)
{
    while (!text.isEmpty() && isSpaceOrTab(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && isSpaceOrTab(text.back()))
        text.chop(1);
    return text;
}

// Reads a number, a boolean or a text that parses as a number; anything else gives nullopt. This
// lets a text such as "1.5" be sent with a numeric type.
std::optional<double> doubleValue(const TCValue &value)
{
    if (value.isNumber() || value.isBoolean())
        return value.realValue();
    if (value.isText())
        return TCParseStrictDouble(trimmedOfSpacesAndTabs(value.textView()), {true, true});
    return std::nullopt;
}

// Writes whole numbers without a fraction or exponent, so 3.0 becomes "3".
QString textOfNumber(double x)
{
    // Below 1e15 a whole double is exact and fits qint64; larger ones take the general path.
    if (std::isfinite(x) && x == std::trunc(x) && std::fabs(x) < 1e15)
        return QString::number(qint64(x));
    if (std::isnan(x))
        return QStringLiteral("nan");
    if (std::isinf(x))
        return x > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    char buffer[64];
    // Gives the shortest digits that read back as the same double. No terminator is written, so
    // the length comes from the end pointer.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, x);
    return QString::fromLatin1(buffer, written.ptr - buffer);
}

// OSC arguments are big-endian, whatever the host's byte order.
template <class T> void appendBigEndian(QByteArray &bytes, T value)
{
    char raw[sizeof(T)];
    qToBigEndian(value, raw);
    bytes.append(raw, sizeof(T));
}

} // namespace

// A missing or blank type means automatic, while nullopt stands for an unknown one. Case and outer
// spaces do not matter: " F " is read as f.
std::optional<OSCPlayer::ArgumentType> OSCPlayer::argumentType(const std::optional<QString> &typeText)
{
    if (!typeText)
        return ArgumentType::automatic;
    const QString type = trimmedOfSpacesAndTabs(*typeText).toString().toLower();
    if (type.isEmpty() || type == u"auto")
        return ArgumentType::automatic;
    if (type == u"i")
        return ArgumentType::i;
    if (type == u"f")
        return ArgumentType::f;
    if (type == u"d")
        return ArgumentType::d;
    if (type == u"s")
        return ArgumentType::s;
    return std::nullopt;
}

QByteArray OSCPlayer::oscString(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    // Adds one to four zeros, so the text is terminated even when its length is already a multiple
    // of 4: "/a" takes 4 bytes, "/abc" takes 8.
    bytes.append(4 - bytes.size() % 4, '\0');
    return bytes;
}

std::optional<QByteArray> OSCPlayer::encodeMessage(const QString &address, const TCValue &value)
{
    return encodeMessage(address, value, std::nullopt);
}

// Address "/a" with 0.5 and no type gives 12 bytes: "/a" and two zeros, ",f" and two zeros, then
// 3F 00 00 00. An unknown type, or a value the type cannot carry, gives nullopt.
std::optional<QByteArray> OSCPlayer::encodeMessage(
    const QString &address, const TCValue &value, const std::optional<QString> &typeText)
{
    const std::optional<ArgumentType> type = argumentType(typeText);
    if (!type)
        return std::nullopt;
    char tag = 0;
    QByteArray argument;
    const bool number = value.isNumber() || value.isBoolean();
    switch (*type) {
    case ArgumentType::automatic:
        // Automatic goes by the kind of value alone, so a text "1.5" stays a string.
        if (number) {
            tag = 'f';
            appendBigEndian(argument, float(value.realValue()));
        } else if (value.isText()) {
            tag = 's';
            argument = oscString(value.text());
        } else {
            return std::nullopt;
        }
        break;
    case ArgumentType::s:
        if (!number && !value.isText())
            return std::nullopt;
        tag = 's';
        argument = oscString(number ? textOfNumber(value.realValue()) : value.text());
        break;
    case ArgumentType::i:
    case ArgumentType::f:
    case ArgumentType::d: {
        const std::optional<double> x = doubleValue(value);
        if (!x)
            return std::nullopt;
        if (*type == ArgumentType::i) {
            // NaN has no integer.
            if (std::isnan(*x))
                return std::nullopt;
            tag = 'i';
            // Clamped before the cast, which is undefined outside the range: 3e9 is sent as
            // 2147483647, and 2.5 rounds to 3.
            appendBigEndian(argument, qint32(std::clamp(std::round(*x), -2147483648.0, 2147483647.0)));
        } else if (*type == ArgumentType::f) {
            tag = 'f';
            appendBigEndian(argument, float(*x));
        } else {
            tag = 'd';
            appendBigEndian(argument, *x);
        }
        break;
    }
    }
    QByteArray message = oscString(address);
    message.append(',');
    message.append(tag);
    // Comma, tag and two zeros fill exactly four bytes, so the argument starts aligned.
    message.append(2, '\0');
    message.append(argument);
    return message;
}
