/*
 * Converts instrument identifiers between user text, stored values and score text, and orders and
 * hashes them. `fromText` is the shared parser: the two value readers pass their texts to it and
 * treat numbers by rules of their own. Ordering and hashing both take the kind, number or name,
 * into account before the content.
 */
#include "TesselPlayback/CsoundInstrumentID.h"

#include <TesselCore/LocalizedStandardComparison.h>
#include <TesselCore/TCNumberFormatting.h>

#include <QtCore/QHash>

#include <cmath>

namespace {

// Whole numbers from 2^63 on cannot be held and give no identifier.
constexpr double limit = 9223372036854775808.0;

} // namespace

bool CsoundInstrumentID::isValidName(QStringView text)
{
    if (text.isEmpty())
        return false;
    // Explicit ASCII ranges, because `QChar::isLetter` would also accept letters such as é.
    const auto letter = [](char16_t c) { return c == u'_' || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
    if (!letter(text.front().unicode()))
        return false;
    for (const QChar c : text)
        if (!letter(c.unicode()) && !(c >= u'0' && c <= u'9'))
            return false;
    return true;
}

std::optional<CsoundInstrumentID> CsoundInstrumentID::fromText(QStringView text)
{
    QStringView trimmed = text.trimmed();
    if (const std::optional<double> value
        = TCParseStrictDouble(trimmed, TCStrictDoubleForms{.hexadecimal = true, .infinityAndNaN = true})) {
        // "0x10" gives 16 and "1e3" gives 1000. A value that fails here goes on to the name test,
        // where "2.5" fails on its first digit but "nan" passes as a name.
        if (std::isfinite(*value) && *value > 0 && *value == std::round(*value) && *value < limit)
            return number(static_cast<qint64>(*value));
    }
    if (trimmed.startsWith(u'+'))
        trimmed = trimmed.sliced(1);
    if (isValidName(trimmed))
        return name(trimmed.toString());
    return std::nullopt;
}

std::optional<CsoundInstrumentID> CsoundInstrumentID::fromParameterValue(const TCValue &value)
{
    if (value.isNumber()) {
        const double number = value.realValue();
        // The range is tested before truncation: 2.9 gives 2, while 0.5 gives none rather than 0.
        if (std::isfinite(number) && number >= 1 && number < limit)
            return CsoundInstrumentID::number(static_cast<qint64>(number));
        return std::nullopt;
    }
    if (value.isText())
        return fromText(value.textView());
    return std::nullopt;
}

std::optional<CsoundInstrumentID> CsoundInstrumentID::fromValue(const TCValue &value, QString *error)
{
    // A stored integer is taken without a range check, so zero and negative numbers pass here
    // though `fromText` refuses them.
    if (value.isInteger() && !value.isUnsignedInteger())
        return number(value.integerValue());
    if (!value.isText()) {
        if (error)
            *error = QStringLiteral("Not a Csound instrument: a value that is neither an integer nor a text");
        return std::nullopt;
    }
    std::optional<CsoundInstrumentID> id = fromText(value.textView());
    if (!id && error)
        *error = QStringLiteral("Not a Csound instrument: ") + value.text();
    return id;
}

TCValue CsoundInstrumentID::toValue() const
{
    if (isNumber())
        return TCValue(static_cast<long long>(numberValue()));
    return TCValue(nameValue());
}

QString CsoundInstrumentID::description() const
{
    return isNumber() ? QString::number(numberValue()) : nameValue();
}

QString CsoundInstrumentID::scoreField() const
{
    return isNumber() ? QString::number(numberValue()) : QLatin1Char('"') + nameValue() + QLatin1Char('"');
}

std::weak_ordering operator<=>(const CsoundInstrumentID &a, const CsoundInstrumentID &b)
{
    if (a.isNumber() != b.isNumber())
        return a.isNumber() ? std::weak_ordering::less : std::weak_ordering::greater;
    if (a.isNumber())
        return a.numberValue() <=> b.numberValue();
    // The sign of the comparison becomes the ordering. It is weak because names that sort alike
    // need not be equal under `==`.
    return localizedStandardCompare(a.nameValue(), b.nameValue()) <=> 0;
}

size_t qHash(const CsoundInstrumentID &id, size_t seed)
{
    // The leading 0 or 1 keeps the two kinds apart in the hash.
    return id.isNumber() ? qHashMulti(seed, 0, id.numberValue()) : qHashMulti(seed, 1, id.nameValue());
}
