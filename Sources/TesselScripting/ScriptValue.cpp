/*
 * Builds, copies, queries and converts tagged script values. Unsorted members pass through one
 * sorting and de-duplicating step before they are shared as const containers; binary search by key
 * and element-wise equality both depend on that order. Copying, moving and destroying switch on
 * the kind tag, which has to match the live union member at all times. The typed parameter
 * accessors build on key lookup plus the plain getters, and the object-model conversions recurse
 * through arrays and objects.
 */
#include "ScriptValue.h"

#include <QtCore/QDateTime>

#include <algorithm>
#include <cmath>
#include <ostream>

namespace {

/// UTF-16 units in code-point order: surrogates (U+10000 and up) after the rest of the BMP.
inline char32_t codePointRank(char16_t unit) noexcept
{
    // Swaps the two top ranges: 0xE000-0xFFFF drops to 0xD800-0xF7FF and surrogates rise to
    // 0xF800-0xFFFF. For example 0xFF5E ranks 0xF75E, below the lead surrogate 0xD83D at 0xF83D,
    // although the raw units compare the other way round.
    if (unit >= 0xD800)
        return unit >= 0xE000 ? char32_t(unit) - 0x800 : char32_t(unit) + 0x2000;
    return unit;
}

ScriptValue::Object sortedUnique(std::vector<ScriptValue::Member> members)
{
    // Stable, so that of equal keys the later one is last and survives.
    std::stable_sort(members.begin(), members.end(),
        [](const ScriptValue::Member &a, const ScriptValue::Member &b) { return ScriptKeyLess()(a.first, b.first); });
    ScriptValue::Object out;
    out.reserve(members.size());
    // Equal keys are now neighbours, so comparing with the last kept member is enough: a=1, b=2,
    // a=3 sorts to a=1, a=3, b=2 and gives a=3, b=2.
    for (auto &member : members) {
        if (!out.empty() && out.back().first == member.first)
            out.back().second = std::move(member.second);
        else
            out.push_back(std::move(member));
    }
    return out;
}

} // namespace

int ScriptKeyLess::compare(QStringView a, QStringView b) noexcept
{
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t *pa = a.utf16();
    const char16_t *pb = b.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        if (pa[i] != pb[i])
            return codePointRank(pa[i]) < codePointRank(pb[i]) ? -1 : 1;
    }
    // With an equal common prefix the shorter text comes first; 0 means identical texts, which
    // keeps this order consistent with the equality tests on keys.
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

ScriptValue::ScriptValue(std::initializer_list<Member> members)
    : m_kind(Kind::Object)
    , m_object(std::make_shared<const Object>(sortedUnique(std::vector<Member>(members))))
{ }

ScriptValue ScriptValue::object(std::vector<Member> members)
{
    return sortedObject(sortedUnique(std::move(members)));
}

// The caller vouches for the order. Unsorted or repeated keys would make lookup miss members and
// make equal objects compare unequal.
ScriptValue ScriptValue::sortedObject(Object members)
{
    return ScriptValue(std::make_shared<const Object>(std::move(members)));
}

// Expects no live text or container in this value, since placement new would overwrite it without
// releasing it. Forwarding picks copy or move: copying a container only shares its pointer. A
// moved-from array or object keeps its kind but holds an empty pointer, so its getter then returns
// null.
template <typename Source> void ScriptValue::constructFrom(Source &&other)
{
    switch (other.m_kind) {
    case Kind::String:
        new (&m_text) QString(std::forward<Source>(other).m_text);
        break;
    case Kind::Array:
        new (&m_array) std::shared_ptr<const Array>(std::forward<Source>(other).m_array);
        break;
    case Kind::Object:
        new (&m_object) std::shared_ptr<const Object>(std::forward<Source>(other).m_object);
        break;
    case Kind::Bool:
        m_bool = other.m_bool;
        break;
    // Numbers and null both land here; null carries a plain 0, so copying it is harmless.
    default:
        m_number = other.m_number;
        break;
    }
    m_kind = other.m_kind;
}

void ScriptValue::copyFrom(const ScriptValue &other)
{
    constructFrom(other);
}

void ScriptValue::moveFrom(ScriptValue &&other) noexcept
{
    constructFrom(std::move(other));
}

// Ends the live member's lifetime by hand, as a union does not do it itself. Resetting to null
// leaves the value ready for `constructFrom` and makes a second call do nothing.
void ScriptValue::destroy() noexcept
{
    switch (m_kind) {
    case Kind::String:
        m_text.~QString();
        break;
    case Kind::Array:
        m_array.~shared_ptr();
        break;
    case Kind::Object:
        m_object.~shared_ptr();
        break;
    default:
        break;
    }
    m_kind = Kind::Null;
    m_number = 0;
}

ScriptValue ScriptValue::emptyObject()
{
    return sortedObject({});
}

std::optional<QString> ScriptValue::stringValue() const
{
    if (m_kind == Kind::String)
        return m_text;
    return std::nullopt;
}

std::optional<double> ScriptValue::doubleValue() const
{
    if (m_kind == Kind::Number)
        return m_number;
    return std::nullopt;
}

std::optional<bool> ScriptValue::boolValue() const
{
    if (m_kind == Kind::Bool)
        return m_bool;
    return std::nullopt;
}

bool ScriptValue::isWhole(double x) noexcept
{
    // Infinities count as whole here and NaN does not, so callers that need an integer also check
    // the magnitude.
    return std::round(x) == x;
}

std::optional<std::int64_t> ScriptValue::intValue() const
{
    // The limit is exclusive and also turns away infinities, so the cast below cannot overflow:
    // 3.0 gives 3, while 2.5 and 9e15 give nothing.
    if (m_kind != Kind::Number || !isWhole(m_number) || !(std::fabs(m_number) < integerLimit))
        return std::nullopt;
    return static_cast<std::int64_t>(m_number);
}

std::optional<ScriptValue> ScriptValue::operator[](const QString &key) const
{
    const Object *members = objectMembers();
    if (members == nullptr)
        return std::nullopt;
    // The search finds the first key not below the wanted one, which may be a different key, hence
    // the equality test after it. A member holding null is returned as a null value, distinct from
    // a missing key.
    const auto found = std::lower_bound(members->begin(), members->end(), key,
        [](const Member &member, const QString &k) { return ScriptKeyLess()(member.first, k); });
    if (found == members->end() || found->first != key)
        return std::nullopt;
    return found->second;
}

const ScriptValue::Array *ScriptValue::arrayElements() const
{
    return m_kind == Kind::Array ? m_array.get() : nullptr;
}

const ScriptValue::Object *ScriptValue::objectMembers() const
{
    return m_kind == Kind::Object ? m_object.get() : nullptr;
}

QString ScriptValue::string(const QString &key) const
{
    // Missing and null members come back empty and are refused below; a member of another kind has
    // already thrown the same message inside `optionalString`.
    if (auto text = optionalString(key))
        return *text;
    throw ScriptError::invalidParams(QStringLiteral("'%1' must be a string").arg(key));
}

std::optional<QString> ScriptValue::optionalString(const QString &key) const
{
    // An explicit null counts as absent, as in the other optional accessors; only a present value
    // of the wrong kind throws.
    const auto member = (*this)[key];
    if (!member || member->isNull())
        return std::nullopt;
    if (auto text = member->stringValue())
        return text;
    throw ScriptError::invalidParams(QStringLiteral("'%1' must be a string").arg(key));
}

std::optional<bool> ScriptValue::optionalBool(const QString &key) const
{
    const auto member = (*this)[key];
    if (!member || member->isNull())
        return std::nullopt;
    if (auto flag = member->boolValue())
        return flag;
    throw ScriptError::invalidParams(QStringLiteral("'%1' must be true or false").arg(key));
}

std::optional<std::int64_t> ScriptValue::optionalInt(const QString &key) const
{
    const auto member = (*this)[key];
    if (!member || member->isNull())
        return std::nullopt;
    if (auto number = member->intValue())
        return number;
    throw ScriptError::invalidParams(QStringLiteral("'%1' must be a whole number").arg(key));
}

ScriptValue ScriptValue::fromFoundation(const TCValue &value)
{
    switch (value.type()) {
    case TCValueType::Null:
        return {};
    case TCValueType::Boolean:
        return value.boolValue();
    case TCValueType::Integer:
        // Unsigned values are read through their own getter so that those above the signed range
        // keep their sign. Either way, magnitudes beyond 2^53 may be rounded by the double.
        return value.isUnsignedInteger() ? ScriptValue(static_cast<double>(value.unsignedIntegerValue()))
                                         : ScriptValue(static_cast<double>(value.integerValue()));
    case TCValueType::Real:
        return value.realValue();
    case TCValueType::Text:
        return value.text();
    case TCValueType::Date:
        return value.dateTime().toUTC().toString(Qt::ISODateWithMs);
    case TCValueType::Data:
        return QStringLiteral("%1 bytes").arg(value.data().size());
    case TCValueType::Array: {
        Array elements;
        elements.reserve(static_cast<std::size_t>(value.array().size()));
        for (const TCValue &element : value.array())
            elements.push_back(fromFoundation(element));
        return ScriptValue(std::move(elements));
    }
    case TCValueType::Dictionary: {
        std::vector<Member> members;
        members.reserve(static_cast<std::size_t>(value.dictionary().size()));
        for (const TCDictionaryEntry &entry : value.dictionary())
            members.emplace_back(entry.key.string(), fromFoundation(entry.value));
        // Goes through the sorting builder, so the dictionary's own iteration order does not
        // matter.
        return object(std::move(members));
    }
    }
    return QString();
}

TCValue ScriptValue::foundation() const
{
    switch (kind()) {
    case Kind::Bool:
        return TCValue(m_bool);
    case Kind::Number: {
        const double x = m_number;
        if (!std::isfinite(x))
            return TCValue();
        // 3.0 becomes the integer 3 and 2.5 stays real. Dates and data that `fromFoundation`
        // turned into text stay text here, so that round trip is not restored.
        if (isWhole(x) && std::fabs(x) < integerLimit)
            return TCValue(static_cast<long long>(x));
        return TCValue(x);
    }
    case Kind::String:
        return TCValue(m_text);
    case Kind::Array: {
        TCArray array;
        array.reserve(static_cast<qsizetype>(arrayElements()->size()));
        for (const ScriptValue &element : *arrayElements())
            array.append(element.foundation());
        return TCValue(std::move(array));
    }
    case Kind::Object: {
        TCDictionary dictionary;
        dictionary.reserve(static_cast<qsizetype>(objectMembers()->size()));
        for (const Member &member : *objectMembers())
            dictionary.insert(TCKey(member.first), member.second.foundation());
        return TCValue(std::move(dictionary));
    }
    case Kind::Null:
        break;
    }
    return TCValue();
}

bool operator==(const ScriptValue &a, const ScriptValue &b)
{
    // Kinds must match first, so true never equals 1, and the dereferences below cannot hit an
    // empty optional. Numbers follow double rules: NaN differs from itself, also inside
    // containers.
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case ScriptValue::Kind::Bool:
        return *a.boolValue() == *b.boolValue();
    case ScriptValue::Kind::Number:
        return *a.doubleValue() == *b.doubleValue();
    case ScriptValue::Kind::String:
        return a.m_text == b.m_text;
    case ScriptValue::Kind::Array:
        return *a.arrayElements() == *b.arrayElements();
    case ScriptValue::Kind::Object:
        // Comparing member by member in sequence suffices because both sides are sorted with
        // unique keys.
        return *a.objectMembers() == *b.objectMembers();
    case ScriptValue::Kind::Null:
        return true;
    }
    return false;
}

// GoogleTest picks up this signature, so failed assertions show a value as its JSON text.
void PrintTo(const ScriptValue &value, std::ostream *out)
{
    *out << value.jsonData().toStdString();
}
