/*
 * Maps parameter kinds to script words and back through one shared table, and builds parameters
 * through two factories that hand their values to one private constructor.
 */
#include "TesselParameter.h"

#include <array>

namespace {

// A word's position is its kind's number, so the order has to follow the enum: `Choice` = 4 finds
// "choice" at index 4.
constexpr std::array<const char16_t *, 7> kindWords
    = {u"number", u"integer", u"bool", u"string", u"choice", u"integerList", u"numberList"};

} // namespace

QString TesselParameterKindWord(TesselParameterKind kind)
{
    const auto index = static_cast<std::int32_t>(kind);
    // The enum's fixed underlying type can hold numbers that have no enumerator, such as 7 or -1,
    // and those would index outside the table.
    if (index < 0 || index >= static_cast<std::int32_t>(kindWords.size()))
        return QString();
    return QString::fromUtf16(kindWords[static_cast<std::size_t>(index)]);
}

std::optional<TesselParameterKind> TesselParameterKindForWord(QStringView word)
{
    for (std::size_t i = 0; i < kindWords.size(); ++i) {
        if (word == QStringView(kindWords[i]))
            return static_cast<TesselParameterKind>(i);
    }
    return std::nullopt;
}

TesselParameter::TesselParameter(const QString &key, const QString &label, TesselParameterKind kind,
    const TCValue &defaultValue, std::optional<QStringList> choices)
    : m_key(key)
    , m_label(label)
    , m_kind(kind)
    , m_defaultValue(defaultValue)
    , m_choices(std::move(choices))
{ }

TesselParameter TesselParameter::parameterWithKey(
    const QString &key, const QString &label, TesselParameterKind kind, const TCValue &defaultValue)
{
    return TesselParameter(key, label, kind, defaultValue, std::nullopt);
}

TesselParameter TesselParameter::choiceParameterWithKey(
    const QString &key, const QString &label, const QStringList &choices, const TCValue &defaultValue)
{
    // An empty list still counts as set choices here, unlike the nullopt of `parameterWithKey`.
    return TesselParameter(key, label, TesselParameterKind::Choice, defaultValue, choices);
}
